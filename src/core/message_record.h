#pragma once
// MessageRecord: the native state of one entry, in one block with its texts, and the entry
// builder that makes it from what the scanner cut. No Node in here: the Message class wraps
// these records, and the native benchmark builds them directly.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvath::core {

// How a text is handed to the host, decided on its first read (see napi/message_class.cpp).
enum class TextForm : std::uint8_t { undecided, ascii, utf16, utf8 };

// One text of a record. It starts out inside the record's block; a setter puts its
// replacement in a block of its own. Sixteen bytes, since every entry has two.
struct RecordText {
  const char* bytes;
  std::uint32_t size;
  bool own_block;
  TextForm form;

  [[nodiscard]] std::string_view view() const noexcept { return {bytes, size}; }
};
static_assert(sizeof(RecordText) == 16);

// The key's and the value's bytes follow the header in the same allocation, so building an
// entry allocates once.
struct MessageRecord {
  RecordText key;
  RecordText value;
  std::uint32_t line;
  std::uint32_t col;  // counts bytes, not UTF-16 units
};
static_assert(sizeof(MessageRecord) == 40);

// Why the entry builder made no record.
enum class BuildFailure : std::uint8_t { none, malformed_escape, out_of_memory };

// What the entry builder answers: a record, or nullptr and the reason.
struct BuiltRecord {
  MessageRecord* record;
  BuildFailure failure;
};

// The entry builder: a record holding `key` as it is and `raw_value` (the bytes between the
// value's quotes) with its escapes decoded when `has_backslash`. Answers no record, having kept
// nothing, when an escape is malformed or the block cannot be allocated. Line and col keep
// their low 32 bits.
[[nodiscard]] BuiltRecord build_record(std::string_view key, std::string_view raw_value, bool has_backslash,
                                       std::uint64_t line, std::uint64_t col);

// The bytes a fresh record of build_record holds: its header and its two texts.
[[nodiscard]] inline std::size_t record_bytes(const MessageRecord& record) noexcept {
  return sizeof(MessageRecord) + record.key.size + record.value.size;
}

// Puts a copy of `bytes` in place of `text`, releasing the block the text had of its own.
// Answers false, leaving the text as it was, when the copy's block cannot be allocated.
[[nodiscard]] bool replace_text(RecordText& text, std::string_view bytes);

// Releases a record from build_record and the texts that setters gave it.
void destroy_record(MessageRecord* record) noexcept;

}  // namespace korvath::core
