#pragma once
// The Message class: its registration on each environment, and the native halves of its
// accessors, which read and write the records of a parse's block.

#include <node_api.h>

#include "napi/module_error.h"

namespace korvath::napi {

// Defines the class on this environment with its accessors and toJSON, sets it on `exports` as
// "Message" and answers a strong reference to its instance maker (instance_batch.js), which
// the module entry keeps in the thread's state once the whole entry has succeeded.
[[nodiscard]] Result<napi_ref> register_message_class(napi_env env, napi_value exports);

}  // namespace korvath::napi
