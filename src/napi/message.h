#pragma once
// The Message class: the native record behind each instance, its accessors, and the
// conversion of a record into a JavaScript instance.

#include <node_api.h>

#include <cstdint>

#include "napi/module_error.h"
#include "util/alloc.h"

namespace korvath::napi {

// The native state of one JavaScript Message instance.
struct Message {
  util::String key;
  util::String value;
  std::uint32_t line;
  std::uint32_t col;
};

// Defines the class on this thread's environment and sets it on `exports` as "Message";
// failures are raised in the host, never returned (the module entry carries on).
void register_message_class(napi_env env, napi_value exports) noexcept;

// A new JavaScript Message instance that owns `record` from now on.
[[nodiscard]] Result<napi_value> message_to_js(napi_env env, Message record);

}  // namespace korvath::napi
