#pragma once
// message_to_js: a batch of records into Message instances, stored in the call's result array
// by one call of the batch script (src/napi/instance_batch.js).

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/message_record.h"
#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// The number of records one call of the batch script makes instances of.
inline constexpr std::size_t kInstanceBatchSize = KORVATH_INSTANCE_BATCH;

// The array a parse call fills, and what it must hold once the call is done.
struct ResultArray {
  napi_value array;
  napi_value prototype;      // the array's own, which the batch script takes away and gives back
  std::uint32_t stored = 0;  // elements stored so far
};

// Makes an instance of each of `records` (at most kInstanceBatchSize), wrapped on it, and
// stores them as own elements of the result array after the ones stored so far; `last` says
// that no batch follows, which gives the array its prototype back (an empty last batch is
// fine). Every record is an instance's from now on, or released. Fails with the host's status,
// with the exception that a setter or the host raised, or with a clear error when the array
// does not hold exactly the entries stored so far (something diverted the batch).
[[nodiscard]] Result<void> message_to_js(napi_env env, ThreadState& state, ResultArray& result,
                                         std::span<core::MessageRecord* const> records, bool last);

}  // namespace korvath::napi
