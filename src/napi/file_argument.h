#pragma once
// The argument of parseJsonFile: the path, taken as fs.readFileSync takes one, and whether the
// process may read it.

#include <node_api.h>

#include <string_view>

#include "core/alloc.h"
#include "core/text_block.h"
#include "napi/module_error.h"

namespace korvath::napi {

// The path in `value`: a string's UTF-8 form, the bytes of a Uint8Array (a Buffer included) as
// they are, or the percent-decoded path of a URL with the file: scheme and an empty host.
// Anything else fails as text_block_from_js_value does.
[[nodiscard]] Result<core::String> file_path_from_js_value(napi_env env, napi_value value);

// Node's permission model as the module entry found it. The host's own `process.permission` and
// its `has` are taken then and kept, so that nothing a script reassigns afterwards (`has`, the
// `permission` object, `process` itself) changes what may be read. Node-API has no permission
// query, and the host exports no native one either.
struct ReadPermission {
  enum class Model {
    inactive,  // no `process.permission`: every file may be read
    active,    // `has` decides
    unaskable  // `process.permission` is there but `has` is no function: nothing may be read
  };
  Model model = Model::inactive;
  napi_ref permission = nullptr;  // process.permission, the receiver of `has` (active only)
  napi_ref has = nullptr;         // process.permission.has (active only)
  // Whether a module entry took it. The model is fixed when the thread's environment starts, so
  // the first entry's look is kept: a later one would see whatever a script has put there since.
  bool taken = false;
};

// Looks the model up on `globalThis.process`; fails only with the status of a host call (a
// getter that throws leaves its exception pending).
[[nodiscard]] Result<ReadPermission> take_read_permission(napi_env env);
// Drops the references of a ReadPermission that is not kept.
void release_read_permission(napi_env env, ReadPermission& permission) noexcept;

// Whether `path` may be read, as the kept `has('fs.read', path)` answers. A refusal is the
// error Node's own file functions throw: code "ERR_ACCESS_DENIED", with `permission`
// "FileSystemRead" and `resource` the path, and a message that names the path. A path that
// holds a NUL is left to the file reader, which refuses it without opening anything.
[[nodiscard]] Result<void> check_read_permission(napi_env env, const ReadPermission& permission, std::string_view path);

// The whole file that `value` names, as parseJsonFile and readCatalogueFile read it: the path
// (file_path_from_js_value), the thread's permission model's say, then the file, checked UTF-8.
[[nodiscard]] Result<core::TextBlock> text_of_file_argument(napi_env env, napi_value value);

}  // namespace korvath::napi
