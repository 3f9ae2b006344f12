/*
 * Decodes a raw value by copying plain bytes and replacing each backslash escape with the UTF-8
 * form of one code point. unescape_value hands the text after a backslash to decode_escape, which
 * answers the code point and how many bytes it took, so that the walk can resume past them. One
 * malformed escape makes the whole value nullopt, dropping what was decoded before it.
 */
#include "model/reference_unescape.h"

#include <cstdint>

#include "model/reference_utf8.h"

namespace korvath::fuzz::model {

namespace {

// The value of one hex digit byte, or -1.
int hex_value(char c) {
  const char* const digits = "0123456789abcdef";
  const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  // The bound of 16 leaves out the literal's terminator, so a NUL byte is not taken for a digit.
  for (int k = 0; k < 16; ++k)
    if (digits[k] == lower) return k;
  return -1;
}

// The four bytes of a digit window: four hex digits, or `+` and three of them.
std::optional<std::uint32_t> read_window(std::string_view window) {
  std::size_t first = 0;
  // A leading `+` is skipped but still fills one of the four places: `+0e9` gives 0xE9.
  if (window[0] == '+') first = 1;
  std::uint32_t unit = 0;
  for (std::size_t k = first; k < 4; ++k) {
    const int digit = hex_value(window[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

std::optional<ModelEscape> decode_u(std::string_view t) {
  if (t.size() < 5) return std::nullopt;
  const std::optional<std::uint32_t> n = read_window(t.substr(1, 4));
  if (!n) return std::nullopt;
  // A low surrogate counts only as the second half of a pair, so one standing first is malformed.
  if (*n >= 0xDC00 && *n <= 0xDFFF) return std::nullopt;
  if (*n >= 0xD800 && *n <= 0xDBFF) {
    if (t.size() < 11) return std::nullopt;
    if (t[5] != '\\' || t[6] != 'u') return std::nullopt;
    const std::optional<std::uint32_t> m = read_window(t.substr(7, 4));
    if (!m) return std::nullopt;
    if (*m < 0xDC00 || *m > 0xDFFF) return std::nullopt;
    return ModelEscape{static_cast<char32_t>(0x10000 + (*n - 0xD800) * 0x400 + (*m - 0xDC00)), 11};
  }
  return ModelEscape{static_cast<char32_t>(*n), 5};
}

// The first character of valid UTF-8 text, standing for itself.
ModelEscape literal_character(std::string_view t) {
  const auto lead = static_cast<unsigned char>(t[0]);
  std::size_t length = 1;
  std::uint32_t code_point = lead;
  if (lead >= 0xF0) {
    length = 4;
    code_point = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xC0) {
    length = 2;
    code_point = lead & 0x1Fu;
  }
  if (length > t.size()) length = t.size();  // only text that is not UTF-8 gets here
  // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
  for (std::size_t k = 1; k < length; ++k) code_point = code_point * 64 + (static_cast<unsigned char>(t[k]) & 0x3Fu);
  return ModelEscape{static_cast<char32_t>(code_point), length};
}

}  // namespace

std::optional<ModelEscape> decode_escape(std::string_view after_backslash) {
  if (after_backslash.empty()) return std::nullopt;
  switch (after_backslash[0]) {
    case 'b':
      return ModelEscape{0x08, 1};
    case 'f':
      return ModelEscape{0x0C, 1};
    case 'n':
      return ModelEscape{0x0A, 1};
    case 'r':
      return ModelEscape{0x0D, 1};
    case 't':
      return ModelEscape{0x09, 1};
    case 'u':
      return decode_u(after_backslash);
    default:
      return literal_character(after_backslash);
  }
}

std::optional<std::string> unescape_value(std::string_view raw_value) {
  std::string out;
  std::size_t i = 0;
  while (i < raw_value.size()) {
    if (raw_value[i] != '\\') {
      // Copying single bytes keeps multi-byte characters whole, since no byte of one can equal a
      // backslash in UTF-8.
      out += raw_value[i];
      ++i;
      continue;
    }
    const std::optional<ModelEscape> escape = decode_escape(raw_value.substr(i + 1));
    if (!escape) return std::nullopt;
    append_utf8(out, escape->code_point);
    i += 1 + escape->length;
  }
  return out;
}

}  // namespace korvath::fuzz::model
