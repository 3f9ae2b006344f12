// message_to_js: the handle of the parse's block, then the class's instance maker over it.
// Small parses share a block instead: each handle costs the engine a weak handle and a
// finaliser to process, which is most of what a one-entry call costs.
#include "napi/message_to_js.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "napi/host.h"
#include "napi/record_block_handle.h"

namespace korvath::napi {

namespace {

// A parse is small, and shares the thread's block, up to this many records and bytes of text;
// the shared block takes parses until it holds this many records (its first six chunks) or
// bytes. A kept instance keeps its shared block alive, so the block stays small.
constexpr std::uint32_t kSmallParseRecords = 16;
constexpr std::size_t kSmallParseText = std::size_t{4} << 10;
constexpr std::uint32_t kSharedRecords = 1008;
constexpr std::size_t kSharedBytes = std::size_t{128} << 10;

bool is_small(core::MessageBlock& block) {
  if (block.size() > kSmallParseRecords) return false;
  std::size_t text = 0;
  for (std::uint32_t i = 0; i < block.size(); ++i) text += std::size_t{block[i].key.size} + block[i].value.size;
  return text <= kSmallParseText;
}

// Lets the shared block go: from now on it lives as long as its instances do.
void close_shared(napi_env env, ThreadState::SharedBlock& shared) {
  // The reference of another environment, or of one whose teardown finalised the block, is
  // that environment's to free.
  if (shared.handle != nullptr && shared.env == env && shared.block != nullptr)
    (void)host::napi_delete_reference(env, shared.handle);
  shared = {};
}

struct SharedPlace {
  napi_value handle;
  std::uint32_t first;
};

// Copies the records of `block` into the thread's shared block, opening one when there is none
// with room, and answers where they start; nothing when that fails, and the caller gives
// `block` a handle of its own.
std::optional<SharedPlace> share(napi_env env, ThreadState& state, core::MessageBlock& block) {
  ThreadState::SharedBlock& shared = state.shared_messages;
  if (shared.block == nullptr || shared.env != env || shared.block->size() + block.size() > kSharedRecords ||
      shared.block->bytes() >= kSharedBytes) {
    close_shared(env, shared);
    core::MessageBlock* fresh = core::MessageBlock::try_create();
    if (fresh == nullptr) return std::nullopt;
    Result<napi_value> made = make_block_handle(env, state, fresh);
    if (!made.ok()) return std::nullopt;
    napi_ref reference = nullptr;
    if (host::napi_create_reference(env, made.value(), 1, &reference) != napi_ok) return std::nullopt;
    shared = {env, reference, fresh};
  }
  napi_value handle = nullptr;
  if (host::napi_get_reference_value(env, shared.handle, &handle) != napi_ok || handle == nullptr) {
    close_shared(env, shared);
    return std::nullopt;
  }
  auto* into = static_cast<core::MessageBlock*>(shared.block);
  const std::uint32_t first = into->size();
  const std::size_t before = into->bytes();
  const bool appended = core::append_records(*into, block);
  count_block_bytes(env, state, static_cast<std::int64_t>(into->bytes() - before));
  if (!appended) return std::nullopt;
  return SharedPlace{handle, first};
}

}  // namespace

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
  if (count == 0) return store_instances(env, instance_maker, nullptr, 0, "Message");
  if (is_small(*block)) {
    if (const std::optional<SharedPlace> place = share(env, state, *block)) {
      return store_instances(env, instance_maker, place->handle, place->first, count, "Message");
    }
  }
  Result<napi_value> handle = make_block_handle(env, state, block.release());
  if (!handle.ok()) return std::move(handle.error());
  return store_instances(env, instance_maker, handle.value(), count, "Message");
}

}  // namespace korvath::napi
