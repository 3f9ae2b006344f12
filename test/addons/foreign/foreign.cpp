// wrapPlainObject(): a plain object wrapped with a pointer that is not a Message record. The
// pointed-to words are all 1, so code that took them for a record would read from address 1
// and crash at once instead of returning garbage quietly.
#include <node_api.h>

#include <cstdint>

namespace {

std::uintptr_t foreign_payload[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

napi_value wrap_plain_object(napi_env env, napi_callback_info) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  if (napi_wrap(env, object, foreign_payload, nullptr, nullptr, nullptr) != napi_ok) return nullptr;
  return object;
}

}  // namespace

NAPI_MODULE_INIT() {
  napi_value function = nullptr;
  if (napi_create_function(env, "wrapPlainObject", NAPI_AUTO_LENGTH, wrap_plain_object, nullptr, &function) !=
      napi_ok) {
    return nullptr;
  }
  if (napi_set_named_property(env, exports, "wrapPlainObject", function) != napi_ok) return nullptr;
  return exports;
}
