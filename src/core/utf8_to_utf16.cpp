/*
 * Decodes UTF-8 in one forward pass that validates as it goes, and separately tests a byte range
 * for being pure ASCII. With SSE2, runs of ASCII go through in blocks, and everything else takes a
 * scalar step that decodes one character and returns to the block loop. Malformed input ends the
 * pass at once, leaving the units already stored in `out`.
 */
#include "core/utf8_to_utf16.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvath::core {

std::size_t utf8_to_utf16(const unsigned char* in, std::size_t size, char16_t* out) noexcept {
  char16_t* o = out;
  std::size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // ASCII 16 bytes at a time, widened with zeros.
    while (i + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(bytes) != 0) break;
      // Units written never outnumber bytes read, so these 16 units fit in the room of one unit
      // per byte.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
      i += 16;
      o += 16;
    }
    // The block loop may have consumed the last byte, and in[i] would then read past the end.
    if (i == size) break;
#endif
    const std::uint32_t lead = in[i];
    // The bound is tested first, so a sequence cut short fails without a read past `size`.
    const auto continuation = [&](std::size_t k, std::uint32_t low, std::uint32_t high) {
      return i + k < size && in[i + k] >= low && in[i + k] <= high;
    };
    if (lead < 0x80) {
      *o++ = static_cast<char16_t>(lead);
      i += 1;
    } else if (lead < 0xC2) {
      // 0x80 to 0xBF cannot start a character, and 0xC0 and 0xC1 would only encode values below
      // 0x80.
      return kInvalidUtf8;
    } else if (lead < 0xE0) {
      if (!continuation(1, 0x80, 0xBF)) return kInvalidUtf8;
      *o++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
    } else if (lead < 0xF0) {
      // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
      const std::uint32_t low = lead == 0xE0 ? 0xA0 : 0x80;
      const std::uint32_t high = lead == 0xED ? 0x9F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF)) return kInvalidUtf8;
      *o++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
      i += 3;
    } else if (lead < 0xF5) {
      // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
      const std::uint32_t low = lead == 0xF0 ? 0x90 : 0x80;
      const std::uint32_t high = lead == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF) || !continuation(3, 0x80, 0xBF)) {
        return kInvalidUtf8;
      }
      // F0 9F 98 80 gives 0x1F600; less 0x10000 that is 0xF600, whose upper and lower ten bits,
      // 0x3D and 0x200, make D83D DE00.
      const std::uint32_t code =
          ((lead & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
      *o++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      i += 4;
    } else {
      return kInvalidUtf8;
    }
  }
  return static_cast<std::size_t>(o - out);
}

bool is_ascii(const char* bytes, std::size_t size) noexcept {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // High bits accumulate without an early exit, so one test at the end covers every byte; an
    // empty range answers true.
    seen |= word;
  }
  for (; i < size; ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ULL) == 0;
}

}  // namespace korvath::core
