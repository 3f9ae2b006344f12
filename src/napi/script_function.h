#pragma once
// Functions of the module written in JavaScript, where a loop in script does many host-side
// steps for the price of one call. Each is compiled by the first call that needs it after a
// module entry, and kept for the environment of that call.

#include <node_api.h>

#include <cstdint>

namespace korvath::napi {

// One kept function of one thread. A call from another environment of the thread compiles one
// for itself alone, so that references never pile up; and a reference made before the latest
// module entry is never used, since its environment may be gone.
struct ScriptFunctionCache {
  std::uint64_t module_entries = 0;
  napi_env env = nullptr;
  napi_ref reference = nullptr;
};

// The function kept in `cache` for `env`, or the one that `make` builds (nullptr when it
// cannot: the caller then does the work step by step).
[[nodiscard]] napi_value cached_script_function(napi_env env, ScriptFunctionCache& cache,
                                                napi_value (*make)(napi_env env));

}  // namespace korvath::napi
