#pragma once
// The Message class: its registration on each environment, the four prototype accessors over
// the wrapped record, and the wrap that ties a record to its instance.

#include <node_api.h>

#include "core/message_record.h"
#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Defines the class on this environment, sets it on `exports` as "Message" and answers a strong
// reference to its constructor, which the module entry keeps in the thread's state once the
// whole entry has succeeded.
[[nodiscard]] Result<napi_ref> register_message_class(napi_env env, napi_value exports);

// The constructor kept by the latest successful module entry of this thread.
[[nodiscard]] Result<napi_value> message_constructor(napi_env env, const ThreadState& state);

// Wraps `record` on `object`, which is the record's owner from now on: its finaliser releases
// the record. On failure nothing is wrapped and the record is still the caller's.
[[nodiscard]] Result<void> wrap_record(napi_env env, ThreadState& state, napi_value object,
                                       core::MessageRecord* record);

}  // namespace korvath::napi
