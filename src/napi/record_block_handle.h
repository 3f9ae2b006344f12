#pragma once
// The host part of record blocks, shared by every class whose instances read records from one
// (Message; any other plugs in the same way, see docs/architecture.md):
// - the handle: an External that owns a parse's block, whose one finaliser destroys it once
//   the last instance holding the handle has been collected;
// - the check from a getter's arguments (an instance's handle and index, as the class's
//   accessors pass them) to the block and record;
// - the class's instance maker, made by instance_batch.js, and the protocol of its calls that
//   fill a parse's result array, with the checks of what they left there.

#include <node_api.h>

#include <cstdint>
#include <string_view>

#include "core/record_block.h"
#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Makes the handle that owns `block` from now on (the engine is told of its bytes). On
// failure the block is destroyed.
[[nodiscard]] Result<napi_value> make_block_handle(napi_env env, ThreadState& state, core::RecordBlockBase* block);

// A record and the block it lives in.
template <class Record>
struct RecordInBlock {
  core::RecordBlock<Record>* block;
  Record* record;
};

// The record `index` of the block behind `handle`, when the block holds records of type Record
// and the index is within it; otherwise a failure with status InvalidArg and `refusal`.
template <class Record>
[[nodiscard]] Result<RecordInBlock<Record>> record_of_handle(napi_env env, napi_value handle, napi_value index,
                                                             std::string_view refusal);

// Tells the engine that a block's bytes moved by `change` (a setter replaced a text).
void count_block_bytes(napi_env env, ThreadState& state, std::int64_t change) noexcept;

// Defines a record class's instances on `prototype` (instance_batch.js). `kept` is the
// thread's slot of the record type (ThreadState::record_instances), filled on the first call
// with the script made with `refuse`, the native function that throws the type's refusal of a
// receiver; `define_accessors` is the class's own function that instance_batch.js calls with
// the two that go from an instance to its handle and index. Answers the class's instance maker.
[[nodiscard]] Result<napi_value> define_record_instances(napi_env env, napi_ref& kept, napi_callback refuse,
                                                         napi_value prototype, napi_value define_accessors);

// Makes the instances of every record of the block behind `handle` (`count` of them) with
// `instance_maker` and answers the array that holds them, in order, as own elements. Fails
// with the host's status, with the exception that the script met, or with a clear error when
// the array does not hold exactly the instances made (something diverted them); `class_name`
// names the class in that error.
[[nodiscard]] Result<napi_value> store_instances(napi_env env, napi_value instance_maker, napi_value handle,
                                                 std::uint32_t count, std::string_view class_name);
// As above, for the records [first, first + count) of a block that several calls share.
[[nodiscard]] Result<napi_value> store_instances(napi_env env, napi_value instance_maker, napi_value handle,
                                                 std::uint32_t first, std::uint32_t count, std::string_view class_name);

namespace detail {
[[nodiscard]] Result<core::RecordBlockBase*> block_of_handle(napi_env env, napi_value handle, napi_value index,
                                                             const void* kind, std::string_view refusal,
                                                             std::uint32_t* at);
}  // namespace detail

template <class Record>
Result<RecordInBlock<Record>> record_of_handle(napi_env env, napi_value handle, napi_value index,
                                               std::string_view refusal) {
  std::uint32_t at = 0;
  Result<core::RecordBlockBase*> found =
      detail::block_of_handle(env, handle, index, &core::record_kind<Record>, refusal, &at);
  if (!found.ok()) return std::move(found.error());
  auto* block = static_cast<core::RecordBlock<Record>*>(found.value());
  return RecordInBlock<Record>{block, &(*block)[at]};
}

}  // namespace korvath::napi
