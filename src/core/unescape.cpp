// Decoding of the backslash escapes of catalogue values.
#include "core/unescape.h"

#include <cstdint>
#include <cstring>

namespace korvath::core {

namespace {

constexpr std::size_t kUnicodeEscapeLength = 5;   // u and a four-byte digit window
constexpr std::size_t kSurrogatePairLength = 11;  // u, window, backslash, u, window

[[nodiscard]] constexpr bool is_high_surrogate(std::uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
[[nodiscard]] constexpr bool is_low_surrogate(std::uint32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one four-byte digit window: four hex digits, or `+` and three. A byte of a non-ASCII
// character is simply not a digit, so a window that ends inside one is refused here.
[[nodiscard]] std::optional<std::uint32_t> read_digit_window(std::string_view window) noexcept {
  if (window.front() == '+') window.remove_prefix(1);
  std::uint32_t unit = 0;
  for (char c : window) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

// `\u` followed by one window, or by a high surrogate's window and `\u` and a low one's.
[[nodiscard]] std::optional<Escape> decode_unicode_escape(std::string_view t) noexcept {
  if (t.size() < kUnicodeEscapeLength) return std::nullopt;
  const std::optional<std::uint32_t> high = read_digit_window(t.substr(1, 4));
  if (!high || is_low_surrogate(*high)) return std::nullopt;
  if (!is_high_surrogate(*high)) return Escape{static_cast<char32_t>(*high), kUnicodeEscapeLength};

  if (t.size() < kSurrogatePairLength || t[5] != '\\' || t[6] != 'u') return std::nullopt;
  const std::optional<std::uint32_t> low = read_digit_window(t.substr(7, 4));
  if (!low || !is_low_surrogate(*low)) return std::nullopt;
  const std::uint32_t code_point = 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
  return Escape{static_cast<char32_t>(code_point), kSurrogatePairLength};
}

// The character that `t` starts with, standing for itself. Callers hand over valid UTF-8;
// anything else is refused rather than read past the end or turned into a non-scalar value.
[[nodiscard]] std::optional<Escape> decode_literal_character(std::string_view t) noexcept {
  const auto lead = static_cast<unsigned char>(t.front());
  if (lead < 0x80) return Escape{lead, 1};

  std::size_t length = 0;
  std::uint32_t code_point = 0;
  std::uint32_t smallest = 0;  // below this the form is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte or 0xF8..0xFF cannot start a character
  }
  if (t.size() < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(t[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return std::nullopt;
  return Escape{static_cast<char32_t>(code_point), length};
}

}  // namespace

std::optional<Escape> decode_escape(std::string_view after_backslash) noexcept {
  if (after_backslash.empty()) return std::nullopt;
  switch (after_backslash.front()) {
    case 'b':
      return Escape{U'\b', 1};
    case 'f':
      return Escape{U'\f', 1};
    case 'n':
      return Escape{U'\n', 1};
    case 'r':
      return Escape{U'\r', 1};
    case 't':
      return Escape{U'\t', 1};
    case 'u':
      return decode_unicode_escape(after_backslash);
    default:
      return decode_literal_character(after_backslash);
  }
}

namespace {

// Writes the UTF-8 form of `code_point` (a Unicode scalar value) at `out`; answers its length.
std::size_t put_utf8(char32_t code_point, char* out) noexcept {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

std::optional<std::size_t> unescape_into(std::string_view text, char* out) noexcept {
  const char* const end = text.data() + text.size();
  const char* run = text.data();  // start of the literal run not yet written
  char* o = out;
  for (;;) {
    const void* found = std::memchr(run, '\\', static_cast<std::size_t>(end - run));
    const char* backslash = found != nullptr ? static_cast<const char*>(found) : end;
    if (backslash != run) std::memcpy(o, run, static_cast<std::size_t>(backslash - run));
    o += backslash - run;
    if (backslash == end) return static_cast<std::size_t>(o - out);
    const std::string_view after(backslash + 1, static_cast<std::size_t>(end - backslash - 1));
    if (after.empty()) return std::nullopt;  // a lone backslash as the last byte
    const std::optional<Escape> escape = decode_escape(after);
    if (!escape) return std::nullopt;
    // The escape took 1 + length bytes and its character is shorter (a \u escape of 6 gives at
    // most 3, a pair of 12 gives 4, an escaped literal character its own bytes), so the output
    // never outgrows the text.
    o += put_utf8(escape->code_point, o);
    run = after.data() + escape->length;
  }
}

}  // namespace korvath::core
