#pragma once
// The module's scripts (src/napi/*.js, embedded at build time), compiled once per thread.

#include <node_api.h>

#include <string_view>

namespace korvath::napi {

// One script's function, compiled for `env` and kept until the next module entry on the thread
// (whose environment may outlive the one it was made for).
struct KeptScript {
  napi_env env = nullptr;
  napi_ref function = nullptr;
};

// The function that `source` evaluates to, or nullptr when it does not compile.
[[nodiscard]] napi_value compile_script(napi_env env, std::string_view source);

// The function kept in `kept` for `env`, or the one that `compile` makes now (nullptr when it
// cannot). A call from another environment of the thread than the kept one compiles one for
// itself alone, so that references never pile up.
[[nodiscard]] napi_value kept_script(napi_env env, KeptScript& kept, napi_value (*compile)(napi_env env));

}  // namespace korvath::napi
