#pragma once
// message_to_js: a parse's block of records into the array of its Message instances.

#include <node_api.h>

#include "core/message_record.h"
#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Makes the block's handle, which owns it from now on, and one Message instance per record,
// holding the handle and its index, stored in order as own elements of the array answered.
// Fails with the host's status, with the exception the host raised, or with a clear error when
// the array does not hold exactly the instances made (something diverted them).
[[nodiscard]] Result<napi_value> message_to_js(napi_env env, ThreadState& state, core::OwnedMessageBlock block);

}  // namespace korvath::napi
