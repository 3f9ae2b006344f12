#pragma once
// ParsedMessage: one catalogue entry as the entry builder answers it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/shared_text.h"

namespace korvath::util {

struct ParsedMessage {
  SharedText key;        // the key's bytes between its quotes, never decoded
  SharedText raw_value;  // the value's bytes between its quotes, escapes intact
  SharedText value;      // decoded; the same block as raw_value when the value held no backslash
  std::uint32_t line;    // 1-based line of the value (low 32 bits)
  std::uint32_t col;     // bytes from the first byte of that line to the value's first byte (low 32 bits)
};

// Builds the entry for one key and raw value cut from a catalogue; both views are valid UTF-8
// and only borrowed for the call. Answers nullopt when `has_backslash` is set and the value
// holds a malformed escape.
[[nodiscard]] std::optional<ParsedMessage> build_parsed_message(std::string_view key, std::string_view raw_value,
                                                                bool has_backslash, std::uint64_t line,
                                                                std::uint64_t col);

}  // namespace korvath::util
