#pragma once
// The bodies of parseJson and parseJsonFile.

#include <node_api.h>

#include "core/text_block.h"
#include "napi/module_error.h"

namespace korvath::napi {

// The two exported functions, named "parseJson" and "parseJsonFile".
[[nodiscard]] Result<napi_value> create_parse_json(napi_env env);
[[nodiscard]] Result<napi_value> create_parse_json_file(napi_env env);

// Walks `text` (owned by the call) and answers the array of its Message instances.
[[nodiscard]] Result<napi_value> build_message_array(napi_env env, core::TextBlock text);

}  // namespace korvath::napi
