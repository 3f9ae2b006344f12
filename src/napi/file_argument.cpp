// The path argument of parseJsonFile and the permission model's say on reading it.
#include "napi/file_argument.h"

#include <optional>
#include <utility>
#include <variant>

#include "core/text_file.h"
#include "napi/convert.h"
#include "napi/file_url_path.js.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/thread_state.h"

namespace korvath::napi {

namespace {

// The path script's factory, told whether this system's paths are Windows paths.
napi_value compile_file_url_path(napi_env env) {
  // The script evaluates to a factory, not to the path function itself. Calling it once with the
  // platform flag yields the function that kept_script then holds for the thread.
  napi_value factory = compile_script(env, scripts::file_url_path);
  napi_value receiver = nullptr;
  napi_value windows = nullptr;
  napi_value function = nullptr;
#ifdef _WIN32
  constexpr bool kWindowsPaths = true;
#else
  constexpr bool kWindowsPaths = false;
#endif
  // The operands run left to right and stop at the first failure, so the factory is called only
  // once it, the receiver and the flag exist. The null returned otherwise makes kept_script keep
  // nothing.
  if (factory == nullptr || host::napi_get_undefined(env, &receiver) != napi_ok ||
      host::napi_get_boolean(env, kWindowsPaths, &windows) != napi_ok ||
      host::napi_call_function(env, receiver, factory, 1, &windows, &function) != napi_ok) {
    return nullptr;
  }
  return function;
}

// The path a file: URL names, or nothing (undefined) when `value` is no such URL. Its getters
// run as fs would run them; an exception they throw is left pending (status 10).
Result<napi_value> file_url_path(napi_env env, napi_value value) {
  napi_value undefined = nullptr;
  if (const napi_status status = host::napi_get_undefined(env, &undefined); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  napi_value function = kept_script(env, this_thread().scripts.file_url_path, compile_file_url_path);
  // Without the script the value counts as no file URL: the caller sees undefined and leaves the
  // original object to the text conversion, which rejects it.
  if (function == nullptr) return undefined;
  napi_value path = nullptr;
  if (const napi_status status = host::napi_call_function(env, undefined, function, 1, &value, &path);
      status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  return path;
}

// Builds the refusal as a JavaScript error object. Each step runs only while the status is still
// napi_ok, so the first failing status survives to the end and no step uses a handle that an
// earlier one failed to make.
ModuleError access_denied(napi_env env, std::string_view path) {
  core::String message("Access to this API has been restricted: `");
  message += path;
  message += "` may not be read (--allow-fs-read)";
  napi_value code = nullptr;
  napi_value text = nullptr;
  napi_value permission = nullptr;
  napi_value resource = nullptr;
  napi_value error = nullptr;
  napi_ref held = nullptr;
  napi_status status = host::napi_create_string_utf8(env, "ERR_ACCESS_DENIED", NAPI_AUTO_LENGTH, &code);
  if (status == napi_ok) status = host::napi_create_string_utf8(env, message.data(), message.size(), &text);
  if (status == napi_ok) status = host::napi_create_string_utf8(env, "FileSystemRead", NAPI_AUTO_LENGTH, &permission);
  if (status == napi_ok) status = host::napi_create_string_utf8(env, path.data(), path.size(), &resource);
  if (status == napi_ok) status = host::napi_create_error(env, code, text, &error);
  if (status == napi_ok) status = host::napi_set_named_property(env, error, "permission", permission);
  if (status == napi_ok) status = host::napi_set_named_property(env, error, "resource", resource);
  // A handle is valid only within its scope, so the error travels in a strong reference (count 1)
  // that the ModuleError carries.
  if (status == napi_ok) status = host::napi_create_reference(env, error, 1, &held);
  // When the error object cannot be built the result is still a failure, with the message as its
  // reason, so the refused path is not read.
  if (status != napi_ok) return ModuleError::from_status(status, message);
  return ModuleError::holding(held);
}

}  // namespace

Result<core::String> file_path_from_js_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (const napi_status status = host::napi_typeof(env, value, &type); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  // Only objects take this branch. Strings go straight to the text conversion below, and so does
  // null, which has a type of its own in Node-API and is rejected there as a number would be.
  if (type == napi_object) {
    // The view points into the array's own memory, so its bytes are copied at once, before any
    // script can run. They are not checked as UTF-8 here.
    if (const std::optional<ByteView> bytes = uint8_array_bytes(env, value)) {
      return core::String(static_cast<const char*>(bytes->data), bytes->size);
    }
    Result<napi_value> path = file_url_path(env, value);
    if (!path.ok()) return std::move(path.error());
    napi_valuetype path_type = napi_undefined;
    // Only a string replaces the argument. For a plain {} that is no file URL the path is
    // undefined, so the conversion below still gets the object and its failure describes that, not
    // undefined.
    if (host::napi_typeof(env, path.value(), &path_type) == napi_ok && path_type == napi_string) value = path.value();
  }
  Result<core::TextBlock> text = text_block_from_js_value(env, value, Bytes::refused);
  if (!text.ok()) return std::move(text.error());
  return core::String(text.value().view());
}

namespace {

// The type of `object[name]`, and the value in `found`.
Result<napi_valuetype> property_type(napi_env env, napi_value object, const char* name, napi_value* found) {
  napi_valuetype type = napi_undefined;
  // The read may run a getter, whose exception turns the status into a failure. The type is asked
  // only after a successful read.
  napi_status status = host::napi_get_named_property(env, object, name, found);
  if (status == napi_ok) status = host::napi_typeof(env, *found, &type);
  if (status != napi_ok) return ModuleError::from_status(status, "");
  return type;
}

}  // namespace

Result<ReadPermission> take_read_permission(napi_env env) {
  napi_value global = nullptr;
  if (const napi_status status = host::napi_get_global(env, &global); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  napi_value process = nullptr;
  Result<napi_valuetype> process_type = property_type(env, global, "process", &process);
  if (!process_type.ok()) return std::move(process_type.error());
  ReadPermission taken;
  // Set ahead of the first successful return, so that finding no model also counts as a look
  // taken.
  taken.taken = true;
  if (process_type.value() != napi_object) return taken;
  // The host defines it only when the model is active, and then for good (not configurable).
  napi_value permission = nullptr;
  Result<napi_valuetype> permission_type = property_type(env, process, "permission", &permission);
  if (!permission_type.ok()) return std::move(permission_type.error());
  if (permission_type.value() == napi_undefined) return taken;
  // From here on the refusing model is the default: a null permission, or one whose "has" is not a
  // function, returns it unchanged, so an odd process.permission denies reading instead of
  // allowing it.
  taken.model = ReadPermission::Model::unaskable;
  if (permission_type.value() != napi_object) return taken;
  napi_value has = nullptr;
  Result<napi_valuetype> has_type = property_type(env, permission, "has", &has);
  if (!has_type.ok()) return std::move(has_type.error());
  if (has_type.value() != napi_function) return taken;
  napi_status status = host::napi_create_reference(env, permission, 1, &taken.permission);
  if (status == napi_ok) status = host::napi_create_reference(env, has, 1, &taken.has);
  if (status != napi_ok) {
    // The first reference may exist although the second failed. ReadPermission has no destructor,
    // so it must be dropped by hand before the struct goes.
    release_read_permission(env, taken);
    return ModuleError::from_status(status, "");
  }
  // Set last, once both references exist, because check_read_permission reads them under this
  // model.
  taken.model = ReadPermission::Model::active;
  return taken;
}

void release_read_permission(napi_env env, ReadPermission& permission) noexcept {
  // Null members are skipped and each one is cleared as it is deleted, so a half-filled struct is
  // accepted and a second call does nothing.
  for (napi_ref* reference : {&permission.permission, &permission.has}) {
    if (*reference != nullptr) (void)host::napi_delete_reference(env, std::exchange(*reference, nullptr));
  }
}

Result<void> check_read_permission(napi_env env, const ReadPermission& permission, std::string_view path) {
  // Such a path names no file: the reader refuses it as fs does, before any permission.
  if (path.find('\0') != std::string_view::npos) return {};
  switch (permission.model) {
    case ReadPermission::Model::inactive:
      return {};
    case ReadPermission::Model::unaskable:
      return access_denied(env, path);
    case ReadPermission::Model::active:
      break;
  }
  napi_value receiver = nullptr;
  napi_value has = nullptr;
  napi_value arguments[2] = {nullptr, nullptr};
  napi_value answer = nullptr;
  bool allowed = false;
  napi_status status = host::napi_get_reference_value(env, permission.permission, &receiver);
  if (status == napi_ok) status = host::napi_get_reference_value(env, permission.has, &has);
  if (status == napi_ok) status = host::napi_create_string_utf8(env, "fs.read", NAPI_AUTO_LENGTH, &arguments[0]);
  if (status == napi_ok) status = host::napi_create_string_utf8(env, path.data(), path.size(), &arguments[1]);
  if (status == napi_ok) status = host::napi_call_function(env, receiver, has, 2, arguments, &answer);
  // This call does not coerce: an answer such as 1 or undefined gives a failing status, and the
  // path is refused instead of passing as truthy.
  if (status == napi_ok) status = host::napi_get_value_bool(env, answer, &allowed);
  if (status != napi_ok)
    return ModuleError::from_status(status, "Failed to ask process.permission whether the file may be read");
  if (allowed) return {};
  return access_denied(env, path);
}

Result<core::TextBlock> text_of_file_argument(napi_env env, napi_value value) {
  // The argument is converted once, and the same string is checked and then read, so a getter
  // cannot show one path to the check and another to the reader.
  Result<core::String> path = file_path_from_js_value(env, value);
  if (!path.ok()) return std::move(path.error());
  if (Result<void> allowed = check_read_permission(env, this_thread().read_permission, path.value()); !allowed.ok())
    return std::move(allowed.error());
  std::variant<core::TextBlock, core::Failure> read = core::read_text_file(path.value());
  if (auto* failure = std::get_if<core::Failure>(&read)) return std::move(*failure);
  return std::move(std::get<core::TextBlock>(read));
}

}  // namespace korvath::napi
