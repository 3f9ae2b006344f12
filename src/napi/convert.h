#pragma once
// Conversion of JavaScript values into native ones, with the failure messages that describe
// the rejected value.

#include <node_api.h>

#include <cstdint>

#include "napi/module_error.h"
#include "util/alloc.h"

namespace korvath::napi {

// The UTF-8 text of a JavaScript string. Anything else fails with the host's status (3,
// "StringExpected", for a value that is not a string) and a reason that describes the value.
[[nodiscard]] Result<util::String> string_from_js_value(napi_env env, napi_value value);

// The short description of a value used in conversion failure messages: "Undefined",
// "Number 42", "Object {...}", "function f(..) ", ...
[[nodiscard]] Result<util::String> describe_js_value(napi_env env, napi_value value);

// An unsigned 32-bit number; a value that is not a number fails with status 6,
// "NumberExpected", and a reason naming the value's type.
[[nodiscard]] Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value);

// "Undefined", "Null", "Boolean", ... by the host's type number; "Unknown" beyond 8.
[[nodiscard]] const char* type_name(napi_valuetype type) noexcept;

}  // namespace korvath::napi
