// message_to_js: the handle of the parse's block, then the class's instance maker over it.
#include "napi/message_to_js.h"

#include <utility>

#include "napi/host.h"
#include "napi/record_block_handle.h"

namespace korvath::napi {

Result<napi_value> message_to_js(napi_env env, ThreadState& state, core::OwnedMessageBlock block) {
  if (state.message_class == nullptr) {
    return ModuleError(napi_invalid_arg,
                       core::String("Constructor of class `Message` not found while converting a native value into "
                                    "a JavaScript value"));
  }
  napi_value instance_maker = nullptr;
  if (const napi_status status = host::napi_get_reference_value(env, state.message_class, &instance_maker);
      status != napi_ok) {
    return ModuleError::from_status(status, "Failed to get constructor reference of class `korvath::napi::Message`");
  }
  const std::uint32_t count = block->size();
  napi_value handle = nullptr;
  if (count != 0) {
    Result<napi_value> made = make_block_handle(env, state, block.release());
    if (!made.ok()) return std::move(made.error());
    handle = made.value();
  }
  return store_instances(env, instance_maker, handle, count, "Message");
}

}  // namespace korvath::napi
