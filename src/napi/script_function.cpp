/*
 * Serves a script function from the cache while its module entry and environment still match, and
 * otherwise builds it with `make`.
 */
#include "napi/script_function.h"

#include "napi/host.h"
#include "napi/message.h"

namespace korvath::napi {

napi_value cached_script_function(napi_env env, ScriptFunctionCache& cache, napi_value (*make)(napi_env env)) {
  const std::uint64_t entries = module_entries_on_thread();
  napi_value function = nullptr;
  const bool current = cache.module_entries == entries && cache.reference != nullptr;
  if (current && cache.env == env && host::napi_get_reference_value(env, cache.reference, &function) == napi_ok &&
      function != nullptr) {
    return function;
  }
  function = make(env);
  if (function == nullptr) return nullptr;
  napi_ref reference = nullptr;
  // A current entry kept for another environment stays: overwriting it would lose its reference
  // undeleted, and alternating environments would recompile every time.
  if (!current && host::napi_create_reference(env, function, 1, &reference) == napi_ok) {
    cache = ScriptFunctionCache{entries, env, reference};
  }
  return function;
}

}  // namespace korvath::napi
