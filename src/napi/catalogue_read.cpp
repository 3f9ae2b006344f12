// The way of one readCatalogue call: the argument becomes a text block as for parseJson, the
// walk reads the whole text, its findings are laid out in one block (numbers in an ArrayBuffer,
// texts in two strings), and one call of the entries script makes the result from it.
#include "napi/catalogue_read.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "napi/callback.h"
#include "napi/catalogue_block.h"
#include "napi/catalogue_entries.js.h"
#include "napi/convert.h"
#include "napi/file_argument.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/text_file.h"
#include "parser/catalogue_walk.h"

namespace korvath::napi {

namespace {

constexpr std::string_view kScriptFailure = "Failed to compile the script that makes CatalogueEntry instances";
constexpr std::string_view kBlockFailure = "Failed to hand the catalogue's entries to JavaScript";

Result<napi_value> read_function(napi_env env) {
  const ThreadState& state = this_thread();
  napi_value read = nullptr;
  if (state.catalogue_read == nullptr || host::napi_get_reference_value(env, state.catalogue_read, &read) != napi_ok ||
      read == nullptr) {
    return ModuleError(kGenericFailure, core::String(kScriptFailure));
  }
  return read;
}

// The walk of `text` and the result the entries script makes of it.
Result<napi_value> read_text(napi_env env, std::string_view text, napi_value options) {
  Result<napi_value> read = read_function(env);
  if (!read.ok()) return std::move(read.error());
  const parser::CatalogueRead found = parser::read_catalogue(text);

  const std::size_t count = block_numbers(found);
  void* memory = nullptr;
  napi_value buffer = nullptr;
  napi_value arguments[7] = {};
  if (const napi_status status = host::napi_create_arraybuffer(env, count * sizeof(std::uint32_t), &memory, &buffer);
      status != napi_ok) {
    return ModuleError::from_status(status, kBlockFailure);
  }
  TextPools pools;
  lay_out_block(found, static_cast<std::uint32_t*>(memory), pools);
  napi_status status = host::napi_create_typedarray(env, napi_uint32_array, count, buffer, 0, &arguments[0]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.entries.size()), &arguments[1]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.nodes.size()), &arguments[2]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.problems.size()), &arguments[3]);
  if (status == napi_ok)
    status = host::napi_create_string_latin1(env, pools.one_byte.data(), pools.one_byte.size(), &arguments[4]);
  if (status == napi_ok)
    status = host::napi_create_string_utf16(env, pools.utf16.data(), pools.utf16.size(), &arguments[5]);
  if (status != napi_ok) return ModuleError::from_status(status, kBlockFailure);
  arguments[6] = options;

  napi_value receiver = nullptr;
  napi_value result = nullptr;
  if (const napi_status got = host::napi_get_undefined(env, &receiver); got != napi_ok) {
    return ModuleError::from_status(got, kBlockFailure);
  }
  // An exception that the script raised (a bad option) is what the caller sees.
  if (const napi_status called = host::napi_call_function(env, receiver, read.value(), 7, arguments, &result);
      called != napi_ok) {
    return ModuleError::from_status(called, "");
  }
  return result;
}

Result<napi_value> read_catalogue_body(napi_env env, napi_callback_info info) {
  Result<CallArguments<2>> call = call_arguments<2>(env, info);
  if (!call.ok()) return std::move(call.error());
  Result<TextBlock> text = text_block_from_js_value(env, call.value().values[0]);
  if (!text.ok()) return std::move(text.error());
  return read_text(env, text.value().view(), call.value().values[1]);
}

Result<napi_value> read_catalogue_file_body(napi_env env, napi_callback_info info) {
  Result<CallArguments<2>> call = call_arguments<2>(env, info);
  if (!call.ok()) return std::move(call.error());
  Result<core::String> path = file_path_from_js_value(env, call.value().values[0]);
  if (!path.ok()) return std::move(path.error());
  if (Result<void> allowed = check_read_permission(env, this_thread().read_permission, path.value()); !allowed.ok())
    return std::move(allowed.error());
  std::variant<TextBlock, FileFailure> read = read_text_file(path.value());
  if (auto* failure = std::get_if<FileFailure>(&read); failure != nullptr) {
    return file_failure_error(std::move(*failure), std::move(path.value()));
  }
  return read_text(env, std::get<TextBlock>(read).view(), call.value().values[1]);
}

Result<void> set_export(napi_env env, napi_value exports, const char* name, napi_value value) {
  if (const napi_status status = host::napi_set_named_property(env, exports, name, value); status != napi_ok) {
    core::String reason("Failed to register export `");
    reason += name;
    reason += '`';
    return ModuleError(map_status(status), std::move(reason));
  }
  return {};
}

Result<void> export_function(napi_env env, napi_value exports, const char* name, std::size_t length,
                             napi_callback native) {
  napi_value function = nullptr;
  if (const napi_status status = host::napi_create_function(env, name, length, native, nullptr, &function);
      status != napi_ok) {
    core::String reason("Failed to register function `");
    reason += name;
    reason += '`';
    return ModuleError(map_status(status), std::move(reason));
  }
  return set_export(env, exports, name, function);
}

}  // namespace

Result<napi_ref> register_catalogue_reader(napi_env env, napi_value exports) {
  if (Result<void> done = export_function(env, exports, "readCatalogue", 13, callback<read_catalogue_body>);
      !done.ok()) {
    return std::move(done.error());
  }
  if (Result<void> done = export_function(env, exports, "readCatalogueFile", 17, callback<read_catalogue_file_body>);
      !done.ok()) {
    return std::move(done.error());
  }
  napi_value factory = compile_script(env, scripts::catalogue_entries);
  napi_value receiver = nullptr;
  napi_value parts = nullptr;
  napi_value entry_class = nullptr;
  napi_value read = nullptr;
  if (factory == nullptr || host::napi_get_undefined(env, &receiver) != napi_ok ||
      host::napi_call_function(env, receiver, factory, 0, nullptr, &parts) != napi_ok ||
      host::napi_get_named_property(env, parts, "CatalogueEntry", &entry_class) != napi_ok ||
      host::napi_get_named_property(env, parts, "read", &read) != napi_ok) {
    return ModuleError(kGenericFailure, core::String(kScriptFailure));
  }
  if (Result<void> done = set_export(env, exports, "CatalogueEntry", entry_class); !done.ok()) {
    return std::move(done.error());
  }
  napi_ref reference = nullptr;
  if (const napi_status status = host::napi_create_reference(env, read, 1, &reference); status != napi_ok) {
    return ModuleError::from_status(status, kScriptFailure);
  }
  return reference;
}

}  // namespace korvath::napi
