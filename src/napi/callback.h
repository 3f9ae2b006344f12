#pragma once
// The one boundary between the module and the host's calls into it. A body answers its value
// or the ModuleError that prevented it, and callback<Body> is the Node-API callback that
// returns the value or raises the failure (throw_module_error) and returns null. Nothing else
// in the module raises: bodies are straight Result code.
//
//   Result<napi_value> parse_json_body(napi_env env, napi_callback_info info);
//   host::napi_create_function(env, "parseJson", 9, callback<parse_json_body>, nullptr, &fn);

#include <node_api.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "napi/host.h"
#include "napi/module_error.h"

namespace korvath::napi {

// Answers the value of `result`, or raises its failure in the host and answers null.
[[nodiscard]] inline napi_value finish_call(napi_env env, Result<napi_value> result) noexcept {
  if (result.ok()) return result.value();
  throw_module_error(env, std::move(result.error()));
  return nullptr;
}

// A Node-API callback over `Body`, a function `Result<napi_value>(napi_env, napi_callback_info)`.
template <auto Body>
napi_value callback(napi_env env, napi_callback_info info) noexcept {
  return finish_call(env, Body(env, info));
}

// The reason of a failed napi_get_cb_info, whichever callback asked.
inline constexpr std::string_view kCallInfoFailure = "Failed to initialize napi function call.";

// What a callback was called with: up to N arguments, and `this`.
template <std::size_t N>
struct CallArguments {
  std::array<napi_value, N> values{};  // those the caller did not pass are undefined
  std::size_t count = 0;               // how many the caller passed, which may be more than N
  napi_value self = nullptr;
};

// The arguments and `this` of the call `info`; fails with the host's status and kCallInfoFailure.
template <std::size_t N>
[[nodiscard]] Result<CallArguments<N>> call_arguments(napi_env env, napi_callback_info info) {
  CallArguments<N> call;
  call.count = N;
  if (const napi_status status =
          host::napi_get_cb_info(env, info, &call.count, N == 0 ? nullptr : call.values.data(), &call.self, nullptr);
      status != napi_ok) {
    return ModuleError::from_status(status, kCallInfoFailure);
  }
  return call;
}

}  // namespace korvath::napi
