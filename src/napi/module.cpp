// The module entry: binds the host's functions and puts parseJson, parseJsonFile, Message, then
// readCatalogue, readCatalogueFile and CatalogueEntry, in that order, on the exports object of each environment (the
// main thread and every worker); and the Node-API version the module asks of its host, which the host reads before the
// entry.
#include <node_api.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "napi/callback.h"
#include "napi/catalogue_read.h"
#include "napi/file_argument.h"
#include "napi/host.h"
#include "napi/message_class.h"
#include "napi/module_error.h"
#include "napi/parse.h"
#include "napi/thread_state.h"

namespace korvath::napi {

namespace {

struct FunctionExport {
  const char* name;
  Result<napi_value> (*create)(napi_env env);
};

// Declaration order is the order in which the exports object gains its properties.
constexpr FunctionExport kFunctionExports[] = {
    {"parseJson", create_parse_json},
    {"parseJsonFile", create_parse_json_file},
};

Result<void> register_function(napi_env env, napi_value exports, const FunctionExport& entry) {
  Result<napi_value> function = entry.create(env);
  if (!function.ok()) return std::move(function.error());
  if (const napi_status status = host::napi_set_named_property(env, exports, entry.name, function.value());
      status != napi_ok) {
    core::String reason("Failed to register export `");
    reason += entry.name;
    reason += '`';
    return ModuleError(map_status(status), std::move(reason));
  }
  return {};
}

// No failure stops the entry: each export is tried, and the first failure is what the code that
// loads the module sees. The thread takes the new class and permission model only from an entry
// that failed nowhere, so that a failed second load of the module leaves the first one working.
Result<napi_value> register_module(napi_env env, napi_value exports) {
  std::optional<ModuleError> first_failure;
  for (const FunctionExport& entry : kFunctionExports) {
    if (Result<void> registered = register_function(env, exports, entry); !registered.ok() && !first_failure) {
      first_failure = std::move(registered.error());
    }
  }
  Result<napi_ref> constructor = register_message_class(env, exports);
  if (!constructor.ok() && !first_failure) first_failure = std::move(constructor.error());
  Result<ThreadState::CatalogueReader> reader = register_catalogue_reader(env, exports);
  if (!reader.ok() && !first_failure) first_failure = std::move(reader.error());
  ThreadState& state = this_thread();
  // Only the thread's first entry takes the permission model; a later one keeps it.
  Result<ReadPermission> permission =
      state.read_permission.taken ? Result<ReadPermission>(ReadPermission{}) : take_read_permission(env);
  if (!permission.ok() && !first_failure) first_failure = std::move(permission.error());
  if (first_failure) {
    if (constructor.ok()) (void)host::napi_delete_reference(env, constructor.value());
    if (reader.ok()) release_catalogue_reader(env, reader.value());
    if (permission.ok()) release_read_permission(env, permission.value());
    return std::move(*first_failure);
  }
  state.message_class = constructor.value();
  state.catalogue_reader = reader.value();
  if (!state.read_permission.taken) state.read_permission = permission.value();
  state.scripts = {};
  return exports;
}

// A host that has node_api_post_finalizer runs the finalisers of a module built for the
// experimental version during the collection that finds their objects dead, so a loop that
// never yields to the event loop still gets the records of dropped results back. The
// finaliser (message_class.cpp) calls only what such a finaliser may call. Other hosts get
// version 8 and run finalisers from the event loop, as they always do.
std::int32_t api_version_for_host() noexcept {
  return host_process_has("node_api_post_finalizer") ? NAPI_VERSION_EXPERIMENTAL : 8;
}

}  // namespace

}  // namespace korvath::napi

extern "C" NAPI_MODULE_EXPORT std::int32_t node_api_module_get_api_version_v1() {
  return korvath::napi::api_version_for_host();
}

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  using namespace korvath::napi;
  bind_host_process();
  return finish_call(env, register_module(env, exports));
}
