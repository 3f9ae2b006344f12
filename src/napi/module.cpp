// The module entry: binds the host's functions and puts parseJson, parseJsonFile and Message,
// in that order, on the exports object of each environment (the main thread and every worker);
// and the Node-API version the module asks of its host, which the host reads before the entry.
#include <node_api.h>

#include <cstdint>
#include <utility>

#include "napi/host.h"
#include "napi/message_class.h"
#include "napi/module_error.h"
#include "napi/parse.h"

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

void register_functions(napi_env env, napi_value exports) noexcept {
  for (const FunctionExport& entry : kFunctionExports) {
    Result<napi_value> function = entry.create(env);
    if (!function.ok()) {
      throw_module_error(env, std::move(function.error()));
      continue;
    }
    if (const napi_status status = host::napi_set_named_property(env, exports, entry.name, function.value());
        status != napi_ok) {
      core::String reason("Failed to register export `");
      reason += entry.name;
      reason += '`';
      throw_module_error(env, ModuleError(map_status(status), std::move(reason)));
    }
  }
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

// No failure stops the entry: each is raised and the next export is tried, and since a pending
// exception wins over later ones, the code that loads the module sees the first.
extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  using namespace korvath::napi;
  bind_host_process();
  register_functions(env, exports);
  register_message_class(env, exports);
  return exports;
}
