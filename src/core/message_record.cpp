#include "core/message_record.h"

#include <cstring>
#include <optional>

#include "core/alloc.h"
#include "core/unescape.h"

namespace korvath::core {

namespace {

// No JavaScript string reaches 2^32 - 1 bytes, so only a file could hold a longer key or value;
// it is kept at that length, which the host refuses to make a string of just as it would
// refuse the whole.
constexpr std::uint32_t record_size(std::size_t size) noexcept {
  return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

void release_text(RecordText& text) noexcept {
  if (text.own_block) free_bytes(const_cast<char*>(text.bytes));
  text = RecordText{nullptr, 0, false, TextForm::undecided};
}

}  // namespace

BuiltRecord build_record(std::string_view key, std::string_view raw_value, bool has_backslash, std::uint64_t line,
                         std::uint64_t col) {
  // A decoded value is never longer than its raw form, so the raw size is room enough.
  auto* record = static_cast<MessageRecord*>(try_allocate_bytes(sizeof(MessageRecord) + key.size() + raw_value.size()));
  if (record == nullptr) return {nullptr, BuildFailure::out_of_memory};
  char* key_bytes = reinterpret_cast<char*>(record + 1);
  char* value_bytes = key_bytes + key.size();
  if (!key.empty()) std::memcpy(key_bytes, key.data(), key.size());
  std::size_t value_size = raw_value.size();
  if (!has_backslash) {
    if (!raw_value.empty()) std::memcpy(value_bytes, raw_value.data(), raw_value.size());
  } else {
    const std::optional<std::size_t> decoded = unescape_into(raw_value, value_bytes);
    if (!decoded) {
      free_bytes(record);
      return {nullptr, BuildFailure::malformed_escape};
    }
    value_size = *decoded;
  }
  record->key = RecordText{key_bytes, record_size(key.size()), false, TextForm::undecided};
  record->value = RecordText{value_bytes, record_size(value_size), false, TextForm::undecided};
  record->line = static_cast<std::uint32_t>(line);
  record->col = static_cast<std::uint32_t>(col);
  return {record, BuildFailure::none};
}

bool replace_text(RecordText& text, std::string_view bytes) {
  auto* block = static_cast<char*>(try_allocate_bytes(bytes.size()));
  if (block == nullptr) return false;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  release_text(text);
  text = RecordText{block, record_size(bytes.size()), true, TextForm::undecided};
  return true;
}

void destroy_record(MessageRecord* record) noexcept {
  release_text(record->key);
  release_text(record->value);
  free_bytes(record);
}

}  // namespace korvath::core
