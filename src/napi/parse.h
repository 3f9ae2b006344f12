#pragma once
// The bodies of parseJson and parseJsonFile.

#include <node_api.h>

#include "core/alloc.h"
#include "napi/convert.h"
#include "napi/module_error.h"

namespace korvath::napi {

// Native callbacks of the two exported functions.
napi_value parse_json(napi_env env, napi_callback_info info);
napi_value parse_json_file(napi_env env, napi_callback_info info);

// The functions themselves, named "parseJson" and "parseJsonFile".
[[nodiscard]] Result<napi_value> create_parse_json(napi_env env);
[[nodiscard]] Result<napi_value> create_parse_json_file(napi_env env);

// The call's first argument (undefined when there is none).
[[nodiscard]] Result<napi_value> read_call_args(napi_env env, napi_callback_info info);

// Walks `text` (owned by the call) and answers the array of its Message instances.
[[nodiscard]] Result<napi_value> build_message_array(napi_env env, core::String text);
[[nodiscard]] Result<napi_value> build_message_array(napi_env env, TextBlock text);

}  // namespace korvath::napi
