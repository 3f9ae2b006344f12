#pragma once
// Decoding of the backslash escapes of catalogue values.

#include <cstddef>
#include <optional>
#include <string_view>

#include "util/alloc.h"

namespace korvath::util {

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

// The decoded form of a value. A text without escapes is its own decoding: it is only referred
// to (and must outlive this); any other is decoded into a buffer of its own.
class UnescapedText {
 public:
  [[nodiscard]] std::string_view view() const noexcept { return owned_ ? std::string_view(buffer_) : borrowed_; }
  [[nodiscard]] bool owns_buffer() const noexcept { return owned_; }

 private:
  friend std::optional<UnescapedText> unescape_value(std::string_view text);
  std::string_view borrowed_;
  String buffer_;
  bool owned_ = false;
};

// Decodes every escape of `text`, or answers nullopt when one of them is malformed
// (a backslash as the last byte, or a `\u` escape that decode_escape refuses).
[[nodiscard]] std::optional<UnescapedText> unescape_value(std::string_view text);

// Decodes every escape of `text` into `out`, which needs room for text.size() bytes: no escape
// decodes to more bytes than it takes, so neither does the whole text. Answers the bytes
// written, or nullopt where unescape_value does (what was written by then is meaningless).
// For callers that copy the value anyway: it decodes straight into their block.
[[nodiscard]] std::optional<std::size_t> unescape_into(std::string_view text, char* out) noexcept;

// Appends the UTF-8 form of `code_point` (a Unicode scalar value) to `out`.
void append_utf8(String& out, char32_t code_point);

}  // namespace korvath::util
