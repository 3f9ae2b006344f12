/*
 * Builds and copies message records in two stages: room for the record and its texts is requested
 * first, and the text is kept and the record committed only once nothing more can fail. An early
 * return therefore leaves no half-made record committed. A record's key and value are written back
 * to back in one stretch of room.
 */
#include "core/message_record.h"

#include <cstring>
#include <optional>

#include "core/alloc.h"
#include "core/unescape.h"

namespace korvath::core {

// Neither pointers nor flags are reset here, so a record must not be released twice.
void release_own_texts(MessageRecord& record) noexcept {
  if (record.key.own_block) free_bytes(const_cast<char*>(record.key.bytes));
  if (record.value.own_block) free_bytes(const_cast<char*>(record.value.bytes));
}

BuildFailure build_record(MessageBlock& block, std::string_view key, std::string_view raw_value, bool has_backslash,
                          std::uint64_t line, std::uint64_t col) noexcept {
  MessageRecord* record = block.try_next_record();
  // A decoded value is never longer than its raw form, so the raw size is room enough.
  char* key_bytes = record == nullptr ? nullptr : block.try_text_room(key.size() + raw_value.size());
  if (key_bytes == nullptr) return BuildFailure::out_of_memory;
  char* value_bytes = key_bytes + key.size();
  if (!key.empty()) std::memcpy(key_bytes, key.data(), key.size());
  std::size_t value_size = raw_value.size();
  if (!has_backslash) {
    if (!raw_value.empty()) std::memcpy(value_bytes, raw_value.data(), raw_value.size());
  } else {
    const std::optional<std::size_t> decoded = unescape_into(raw_value, value_bytes);
    if (!decoded) return BuildFailure::malformed_escape;
    value_size = *decoded;
  }
  // Keeps the decoded length, not the room requested: key ab with raw value x\n asks for 2 + 3
  // bytes and keeps 2 + 2.
  block.keep_text(key.size() + value_size);
  *record = MessageRecord{RecordText{key_bytes, text_size(key.size()), false, TextForm::undecided},
                          RecordText{value_bytes, text_size(value_size), false, TextForm::undecided},
                          static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(col)};
  block.commit_record();
  return BuildFailure::none;
}

namespace {

RecordText copy_text(char* room, const RecordText& text) noexcept {
  if (text.size != 0) std::memcpy(room, text.bytes, text.size);
  // The flag is false even when the source owned its block, because this copy lies in the arena
  // and must not be freed on its own.
  return RecordText{room, text.size, false, text.form};
}

}  // namespace

bool append_records(MessageBlock& into, MessageBlock& from) noexcept {
  for (std::uint32_t i = 0; i < from.size(); ++i) {
    const MessageRecord& source = from[i];
    MessageRecord* record = into.try_next_record();
    // Widened before adding, so the sum cannot wrap in the sizes' narrower type.
    const std::size_t size = std::size_t{source.key.size} + source.value.size;
    char* room = record == nullptr ? nullptr : into.try_text_room(size);
    if (room == nullptr) return false;
    into.keep_text(size);
    *record = MessageRecord{copy_text(room, source.key), copy_text(room + source.key.size, source.value), source.line,
                            source.col};
    into.commit_record();
  }
  return true;
}

}  // namespace korvath::core
