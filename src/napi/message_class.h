#pragma once
// The Message class: its registration on each environment, the four prototype accessors over
// the wrapped record, and the wrap that ties a record to its instance.

#include <node_api.h>

#include "core/message_record.h"
#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Defines the class on this environment, keeps its constructor in this thread's state and sets
// it on `exports` as "Message"; failures are raised in the host, never returned (the module
// entry carries on).
void register_message_class(napi_env env, napi_value exports) noexcept;

// The constructor kept by the latest register_message_class of this thread.
[[nodiscard]] Result<napi_value> message_constructor(napi_env env, const ThreadState& state);

// Wraps `record` on `object`, which is the record's owner from now on: its finaliser releases
// the record. On failure nothing is wrapped and the record is still the caller's.
[[nodiscard]] Result<void> wrap_record(napi_env env, ThreadState& state, napi_value object,
                                       core::MessageRecord* record);

}  // namespace korvath::napi
