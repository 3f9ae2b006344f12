/*
 * Turns script source into a JavaScript function and keeps one such function per slot behind a
 * strong reference, compiling again only when the slot cannot serve the calling environment.
 */
#include "napi/kept_script.h"

#include "napi/host.h"

namespace korvath::napi {

napi_value compile_script(napi_env env, std::string_view source) {
  napi_value text = nullptr;
  napi_value function = nullptr;
  if (host::napi_create_string_utf8(env, source.data(), source.size(), &text) != napi_ok ||
      host::napi_run_script(env, text, &function) != napi_ok) {
    return nullptr;
  }
  return function;
}

napi_value kept_script(napi_env env, KeptScript& kept, napi_value (*compile)(napi_env env)) {
  napi_value function = nullptr;
  if (kept.function != nullptr && kept.env == env &&
      host::napi_get_reference_value(env, kept.function, &function) == napi_ok && function != nullptr) {
    return function;
  }
  function = compile(env);
  if (function == nullptr) return nullptr;
  // An occupied slot is left as it is. If the reference cannot be made, env stays unset and the
  // caller still gets its function.
  if (kept.function == nullptr && host::napi_create_reference(env, function, 1, &kept.function) == napi_ok) {
    kept.env = env;
  }
  return function;
}

}  // namespace korvath::napi
