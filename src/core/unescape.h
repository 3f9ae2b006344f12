#pragma once
// Decoding of the backslash escapes of catalogue values.

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvath::core {

// One decoded escape: its code point (a Unicode scalar value) and how many bytes of the text
// after the backslash it took.
struct Escape {
  char32_t code_point;
  std::size_t length;
};

// Decodes the escape that `after_backslash` (the text right after one backslash) starts with:
// b f n r t, a `\u` escape (5 bytes, or 11 for a surrogate pair), or any other character
// standing for itself (its 1 to 4 UTF-8 bytes). Answers nullopt for a malformed `\u` escape,
// for an empty text, and for bytes that are not valid UTF-8 (outside the contract; refused
// rather than read past the end).
[[nodiscard]] std::optional<Escape> decode_escape(std::string_view after_backslash) noexcept;

// Decodes every escape of `text` into `out`, which needs room for text.size() bytes: no escape
// decodes to more bytes than it takes, so neither does the whole text. Answers the bytes
// written, or nullopt when an escape is malformed (a backslash as the last byte, or an
// escape that decode_escape refuses); what was written by then is meaningless.
[[nodiscard]] std::optional<std::size_t> unescape_into(std::string_view text, char* out) noexcept;

}  // namespace korvath::core
