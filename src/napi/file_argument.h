#pragma once
// The argument of parseJsonFile: the path, taken as fs.readFileSync takes one, and whether the
// process may read it.

#include <node_api.h>

#include <string_view>

#include "core/alloc.h"
#include "napi/module_error.h"

namespace korvath::napi {

// The path in `value`: a string's UTF-8 form, the bytes of a Uint8Array (a Buffer included) as
// they are, or the percent-decoded path of a URL with the file: scheme and an empty host.
// Anything else fails as string_from_js_value does.
[[nodiscard]] Result<core::String> file_path_from_js_value(napi_env env, napi_value value);

// Under Node's permission model (where `process.permission` exists), whether `path` may be
// read, as `process.permission.has('fs.read', path)` answers. A refusal is the error Node's
// own file functions throw: code "ERR_ACCESS_DENIED", with `permission` "FileSystemRead" and
// `resource` the path, and a message that names the path. A path that holds a NUL is left to
// the file reader, which refuses it without opening anything.
[[nodiscard]] Result<void> check_read_permission(napi_env env, std::string_view path);

}  // namespace korvath::napi
