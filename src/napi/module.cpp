// Placeholder module entry until the module surface lands.
#include <node_api.h>

#include "napi/host.h"

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env, napi_value exports) {
  korvath::napi::bind_host_process();
  return exports;
}
