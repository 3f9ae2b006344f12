#pragma once
// UTF-8 bytes into UTF-16 units, for texts handed to the host as UTF-16 (beside
// utf16_to_utf8, which goes the other way).

#include <cstddef>

namespace korvath::core {

inline constexpr std::size_t kInvalidUtf8 = ~std::size_t{0};

// The UTF-16 units of in[0, size) into `out` (room for one unit per byte); answers how many,
// or kInvalidUtf8 if the bytes are not well-formed UTF-8 (overlong forms, surrogates, beyond
// U+10FFFF or cut short).
[[nodiscard]] std::size_t utf8_to_utf16(const unsigned char* in, std::size_t size, char16_t* out) noexcept;

// Whether every byte of bytes[0, size) is below 0x80.
[[nodiscard]] bool is_ascii(const char* bytes, std::size_t size) noexcept;

}  // namespace korvath::core
