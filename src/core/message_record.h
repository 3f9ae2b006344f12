#pragma once
// MessageRecord: the native state of one entry of parseJson, in its parse's record block, and
// the entry builder that makes it from what the scanner cut. No Node in here: the Message
// class reads these records, and the native benchmark builds them directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/record_block.h"

namespace korvath::core {

// The key's and the value's bytes are in the block's arena until a setter replaces one.
struct MessageRecord {
  RecordText key;
  RecordText value;
  std::uint32_t line;
  std::uint32_t col;  // counts bytes, not UTF-16 units
};
static_assert(sizeof(MessageRecord) == 40);

// Frees the texts that setters gave `record` (the record block's hook).
void release_own_texts(MessageRecord& record) noexcept;

using MessageBlock = RecordBlock<MessageRecord>;

// A block that is destroyed with its owner (the tests' and the benchmarks'; the module's
// blocks are owned by their handle).
struct DestroyBlock {
  void operator()(RecordBlockBase* block) const noexcept { block->destroy(); }
};
using OwnedMessageBlock = std::unique_ptr<MessageBlock, DestroyBlock>;

// Why the entry builder made no record.
enum class BuildFailure : std::uint8_t { none, malformed_escape, out_of_memory };

// The entry builder: appends to `block` a record holding `key` as it is and `raw_value` (the
// bytes between the value's quotes) with its escapes decoded when `has_backslash`. Appends
// nothing, and answers why, when an escape is malformed or the memory cannot be allocated.
// Line and col keep their low 32 bits.
[[nodiscard]] BuildFailure build_record(MessageBlock& block, std::string_view key, std::string_view raw_value,
                                        bool has_backslash, std::uint64_t line, std::uint64_t col) noexcept;

// Appends a copy of every record of `from` to `into`, in order, their texts copied into
// `into`'s arena (a setter's own text too, which then becomes an arena text): how small parses
// share one block. Answers false when memory runs out; the records appended until then stay in
// `into`, unused.
[[nodiscard]] bool append_records(MessageBlock& into, MessageBlock& from) noexcept;

}  // namespace korvath::core
