// UTF-16 to UTF-8: a baseline path (SSE2 where the target has it, 64-bit words elsewhere) with
// fast cases for ASCII runs and for blocks that are three bytes throughout, and on x86-64 two
// paths chosen at run time, SSSE3 and AVX2, that encode blocks mixing widths with one byte
// shuffle per four units instead of unit by unit.
#include "core/utf16_to_utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/cpu_features.h"
#include "core/vector_paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVATH_HAVE_X86_PATHS 1
#endif

namespace korvath::core {

namespace naive {
std::size_t utf16_to_utf8(const char16_t* in, std::size_t size, char* out) noexcept {
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t unit = in[i];
    if (unit < 0x80) {
      *o++ = static_cast<unsigned char>(unit);
    } else if (unit < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      *o++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else if (unit <= 0xDBFF && i + 1 < size && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      const std::uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
      *o++ = static_cast<unsigned char>(0xF0 | (code >> 18));
      *o++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
      ++i;
    } else {
      *o++ = 0xEF;
      *o++ = 0xBF;
      *o++ = 0xBD;
    }
  }
  return static_cast<std::size_t>(reinterpret_cast<char*>(o) - out);
}
}  // namespace naive

namespace {

// --- Pieces shared by every path. ---

// Encodes one unit that is not a surrogate without a branch on its length: three bytes are
// always stored and the output advances by one, two or three, so that text mixing scripts
// does not mispredict. `o` needs room for three bytes.
inline char* put_bmp_unit(std::uint32_t unit, char* o) noexcept {
  const bool two = unit >= 0x80;
  const bool three = unit >= 0x800;
  const std::uint32_t lead = three ? (0xE0 | (unit >> 12)) : two ? (0xC0 | (unit >> 6)) : unit;
  const std::uint32_t middle = three ? (0x80 | ((unit >> 6) & 0x3F)) : (0x80 | (unit & 0x3F));
  o[0] = static_cast<char>(lead);
  o[1] = static_cast<char>(middle);
  o[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return o + 1 + two + three;
}

// One unit, a surrogate pair taken whole; answers the units consumed. A surrogate that is
// not part of a pair becomes U+FFFD, as the host's own UTF-8 copy writes it.
inline std::size_t put_unit(const char16_t* in, std::size_t left, char*& o) noexcept {
  const std::uint32_t unit = in[0];
  if ((unit & 0xF800) != 0xD800) {
    o = put_bmp_unit(unit, o);
    return 1;
  }
  if (unit < 0xDC00 && left > 1 && (in[1] & 0xFC00) == 0xDC00) {
    const std::uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (in[1] - 0xDC00u);
    o[0] = static_cast<char>(0xF0 | (code >> 18));
    o[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    o[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    o[3] = static_cast<char>(0x80 | (code & 0x3F));
    o += 4;
    return 2;
  }
  o[0] = static_cast<char>(0xEF);
  o[1] = static_cast<char>(0xBF);
  o[2] = static_cast<char>(0xBD);
  o += 3;
  return 1;
}

// Up to `count` units one by one (fewer when `left` is smaller); a pair that straddles the
// end of those is taken whole. Answers the units consumed.
inline std::size_t put_units(const char16_t* in, std::size_t left, std::size_t count, char*& o) noexcept {
  const std::size_t stop = count < left ? count : left;
  std::size_t i = 0;
  while (i < stop) i += put_unit(in + i, left - i, o);
  return i;
}

// --- Baseline: SSE2 on x86-64 (every CPU has it), 64-bit words in the portable build and in
// the word instance that the tests run on x86-64 too. ---

// Leading ASCII units of `in` written as bytes, 16 (or 8) at a time while all of them are
// ASCII; answers how many were written.
template <bool kSse2>
std::size_t copy_ascii_prefix(const char16_t* in, std::size_t size, char* out) noexcept {
  std::size_t i = 0;
#if KORVATH_HAVE_X86_PATHS
  if constexpr (kSse2) {
    const __m128i above_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 16 <= size; i += 16) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      // One bit per unit, set for ASCII; the bytes of the units before the first other one
      // are kept even when the block as a whole is not ASCII.
      const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, above_ascii), _mm_setzero_si128()),
                                            _mm_cmpeq_epi16(_mm_and_si128(high, above_ascii), _mm_setzero_si128()));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
      if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
    }
    return i;
  }
#endif
  for (; i + 8 <= size; i += 8) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, in + i, 8);
    std::memcpy(&second, in + i + 4, 8);
    if (((first | second) & 0xFF80FF80FF80FF80ULL) != 0) break;
    for (std::size_t k = 0; k < 8; ++k) out[i + k] = static_cast<char>(in[i + k]);
  }
  return i;
}

// What the 8 units at `in` need: all of them three bytes (none ASCII, none below 0x800, none a
// surrogate), no surrogate among them, or surrogates.
enum class GroupKind { three_bytes, no_surrogate, surrogate };

template <bool kSse2>
GroupKind classify_group(const char16_t* in) noexcept {
#if KORVATH_HAVE_X86_PATHS
  if constexpr (kSse2) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i tops = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i surrogates = _mm_cmpeq_epi16(tops, _mm_set1_epi16(static_cast<short>(0xD800)));
    if (_mm_movemask_epi8(surrogates) != 0) return GroupKind::surrogate;
    const __m128i short_units = _mm_cmpeq_epi16(tops, _mm_setzero_si128());
    return _mm_movemask_epi8(short_units) == 0 ? GroupKind::three_bytes : GroupKind::no_surrogate;
  }
#endif
  bool surrogate = false;
  bool all_three = true;
  for (int k = 0; k < 8; ++k) {
    surrogate |= (in[k] & 0xF800) == 0xD800;
    all_three &= in[k] >= 0x800;
  }
  return surrogate ? GroupKind::surrogate : all_three ? GroupKind::three_bytes : GroupKind::no_surrogate;
}

#if KORVATH_HAVE_X86_PATHS
// 8 units of three bytes each as 24 bytes: the bytes of each unit formed in a 32-bit lane,
// two lanes joined into 6 bytes of a 64-bit lane, stored 8 bytes at a time 6 apart (each
// store's last two bytes are zero and overwritten by the next). Writes 26 bytes at `o`.
void put_three_byte_block(const char16_t* in, char* o) noexcept {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
  const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), _mm_set1_epi16(0x80));
  const __m128i last = _mm_or_si128(_mm_and_si128(units, low6), _mm_set1_epi16(0x80));
  const __m128i first_two = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
  const __m128i lanes[2] = {_mm_unpacklo_epi16(first_two, last), _mm_unpackhi_epi16(first_two, last)};
  const __m128i low_lane = _mm_set_epi32(0, -1, 0, -1);
  for (int half = 0; half < 2; ++half) {
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(lanes[half], low_lane), _mm_slli_epi64(_mm_srli_epi64(lanes[half], 32), 24));
    const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs));
    const auto second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
    std::memcpy(o + 12 * half, &first, 8);
    std::memcpy(o + 12 * half + 6, &second, 8);
  }
}
#endif

// Before unit i is read at most 3 * i bytes are written, and no store reaches past 3 * i + 26
// (the three-byte block), which is 3 * r + 2 for the unit r = i + 8 after that block.
template <bool kSse2>
std::size_t encode_baseline(const char16_t* in, std::size_t size, char* out) noexcept {
  char* o = out;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t ascii = copy_ascii_prefix<kSse2>(in + i, size - i, o);
    i += ascii;
    o += ascii;
    const GroupKind kind = i + 8 <= size ? classify_group<kSse2>(in + i) : GroupKind::surrogate;
#if KORVATH_HAVE_X86_PATHS
    if constexpr (kSse2) {
      if (kind == GroupKind::three_bytes) {
        put_three_byte_block(in + i, o);
        o += 24;
        i += 8;
        continue;
      }
    }
#endif
    if (kind != GroupKind::surrogate) {
      for (std::size_t k = 0; k < 8; ++k) o = put_bmp_unit(in[i + k], o);
      i += 8;
    } else {
      i += put_units(in + i, size - i, 8, o);
    }
  }
  return static_cast<std::size_t>(o - out);
}

#if KORVATH_HAVE_X86_PATHS
std::size_t encode_sse2(const char16_t* in, std::size_t size, char* out) noexcept {
  return encode_baseline<true>(in, size, out);
}

// --- Mixed blocks by byte shuffle. Each unit's bytes are formed in a 32-bit lane as
// [lead of three, middle, last, the unit's low byte], and a shuffle keeps, per lane, byte 3
// (ASCII), bytes 1-2 (two bytes; the middle byte then carries the two-byte lead) or bytes 0-2.
// The shuffle of four lanes comes from a table indexed by their 2-bit codes: bit 0 set for
// ASCII, bit 1 for below 0x800 (so 3, 2 or 0). ---

// The 16 shuffle control bytes of four lanes; the last byte, which no kept byte needs (four
// lanes make at most 12), holds the number of bytes kept. Shuffled into the output it only
// lands past those bytes, which the next store overwrites or which lie past the answer.
struct alignas(16) GroupShuffle {
  std::uint8_t control[16];
};
constexpr std::size_t kLengthByte = 15;

constexpr std::array<GroupShuffle, 256> make_group_shuffles() {
  std::array<GroupShuffle, 256> table{};
  for (unsigned codes = 0; codes < 256; ++codes) {
    GroupShuffle& entry = table[codes];
    for (std::uint8_t& byte : entry.control) byte = 0x80;  // zero: past the kept bytes
    std::uint8_t kept = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      const unsigned code = (codes >> (2 * lane)) & 3;
      const auto base = static_cast<std::uint8_t>(4 * lane);
      const unsigned first = code == 3 ? 3 : code == 2 ? 1 : 0;
      for (unsigned byte = first; byte < 4 && (code == 3 || byte < 3); ++byte)
        entry.control[kept++] = static_cast<std::uint8_t>(base + byte);
    }
    entry.control[kLengthByte] = kept;
  }
  return table;
}
constexpr std::array<GroupShuffle, 256> kGroupShuffles = make_group_shuffles();
static_assert(kGroupShuffles[0xFF].control[0] == 3 && kGroupShuffles[0xFF].control[kLengthByte] == 4);
static_assert(kGroupShuffles[0x00].control[11] == 14 && kGroupShuffles[0x00].control[kLengthByte] == 12);

#define KORVATH_SSSE3 __attribute__((target("ssse3")))

// The two 16-bit halves of each unit's lane: lead of three and middle byte, then last byte
// and the unit's low byte. `below_800` is all ones in the units below 0x800.
KORVATH_SSSE3 inline void form_lane_halves(__m128i units, __m128i below_800, __m128i& lead_middle,
                                           __m128i& last_raw) noexcept {
  const __m128i lead = _mm_srli_epi16(units, 12);
  const __m128i middle = _mm_and_si128(_mm_slli_epi16(units, 2), _mm_set1_epi16(0x3F00));
  // 0xE0 over the lead, 0x80 over the middle, and 0x40 more there for a two-byte lead.
  const __m128i tags =
      _mm_or_si128(_mm_set1_epi16(static_cast<short>(0x80E0)), _mm_and_si128(below_800, _mm_set1_epi16(0x4000)));
  lead_middle = _mm_or_si128(_mm_or_si128(lead, middle), tags);
  const __m128i last = _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  last_raw = _mm_or_si128(last, _mm_slli_epi16(units, 8));
}

KORVATH_SSSE3 inline char* put_group(__m128i lanes, unsigned codes, char* o) noexcept {
  const GroupShuffle& shuffle = kGroupShuffles[codes];
  const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.control));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, control));
  return o + shuffle.control[kLengthByte];
}

// In a block holding a surrogate, whose units' low bytes are already stored at `o`: keeps the
// bytes of its leading ASCII units, then goes unit by unit up to the first surrogate and its
// pair, so that the next block starts after them. Answers the units consumed. `codes` and
// `surrogates` are the block's two bits per unit (see below).
inline std::size_t put_up_to_surrogate(const char16_t* in, std::size_t left, std::uint32_t codes,
                                       std::uint32_t surrogates, char*& o) noexcept {
  const auto ascii = static_cast<std::size_t>(__builtin_ctz(~codes)) / 2;
  const auto first_surrogate = static_cast<std::size_t>(__builtin_ctz(surrogates)) / 2;
  o += ascii;
  return ascii + put_units(in + ascii, left - ascii, first_surrogate - ascii + 1, o);
}

// 8 units a block. A block's last store is 16 bytes after at most 12 bytes per four units,
// so it ends at most 3 * r + 4 bytes out for the unit r after the block. Blocks are taken
// only while a unit is left after them (r < size), which keeps that within size + 3 + 2 * r
// and within 3 * size + 2. The rest goes the baseline way.
KORVATH_SSSE3 std::size_t encode_ssse3(const char16_t* in, std::size_t size, char* out) noexcept {
  char* o = out;
  std::size_t i = 0;
  while (i + 8 < size) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i tops = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i below_800 = _mm_cmpeq_epi16(tops, _mm_setzero_si128());
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    // Two bits per unit: its low byte from `ascii`, its high byte from `below_800` (ASCII
    // units are below 0x800 too, so an AND picks both).
    const __m128i code_bytes =
        _mm_and_si128(below_800, _mm_or_si128(ascii, _mm_set1_epi16(static_cast<short>(0xFF00))));
    const auto codes = static_cast<unsigned>(_mm_movemask_epi8(code_bytes));
    const auto surrogates =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(tops, _mm_set1_epi16(static_cast<short>(0xD800)))));
    if (surrogates != 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
      i += put_up_to_surrogate(in + i, size - i, codes, surrogates, o);
      continue;
    }
    if (codes == 0xFFFF) {
      // A run of ASCII: on 16 units at a time while it lasts.
      std::size_t run = copy_ascii_prefix<true>(in + i, size - i, o);
      if (run == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
        run = 8;
      }
      o += run;
      i += run;
      continue;
    }
    __m128i lead_middle;
    __m128i last_raw;
    form_lane_halves(units, below_800, lead_middle, last_raw);
    o = put_group(_mm_unpacklo_epi16(lead_middle, last_raw), codes & 0xFF, o);
    o = put_group(_mm_unpackhi_epi16(lead_middle, last_raw), codes >> 8, o);
    i += 8;
  }
  return static_cast<std::size_t>(o - out) + encode_baseline<true>(in + i, size - i, o);
}

bool ssse3_supported() noexcept { return cpu_has_ssse3(); }

// --- AVX2: 16 units a block, the four groups of lanes in two registers. ---
KORVATH_BEGIN_AVX2_REGION

inline __m256i group_pair_control(unsigned low_codes, unsigned high_codes) noexcept {
  const auto* low = reinterpret_cast<const __m128i*>(kGroupShuffles[low_codes].control);
  const auto* high = reinterpret_cast<const __m128i*>(kGroupShuffles[high_codes].control);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(low)), _mm_load_si128(high), 1);
}

inline char* put_shuffled(__m128i bytes, unsigned codes, char* o) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
  return o + kGroupShuffles[codes].control[kLengthByte];
}

// As encode_ssse3, by 16 units: its last store too ends at most 3 * r + 4 bytes out for the
// unit r after the block, and a unit is left after every block.
std::size_t encode_avx2(const char16_t* in, std::size_t size, char* out) noexcept {
  char* o = out;
  std::size_t i = 0;
  while (i + 16 < size) {
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i tops = _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i below_800 = _mm256_cmpeq_epi16(tops, _mm256_setzero_si256());
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))),
                                             _mm256_setzero_si256());
    const __m256i code_bytes =
        _mm256_and_si256(below_800, _mm256_or_si256(ascii, _mm256_set1_epi16(static_cast<short>(0xFF00))));
    const auto codes = static_cast<std::uint32_t>(_mm256_movemask_epi8(code_bytes));
    const auto surrogates = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(tops, _mm256_set1_epi16(static_cast<short>(0xD800)))));
    if (codes == 0xFFFFFFFFu || surrogates != 0) {
      // All ASCII, or the ASCII before a surrogate: the units' low bytes serve either way.
      const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packed);
      if (surrogates != 0) {
        i += put_up_to_surrogate(in + i, size - i, codes, surrogates, o);
      } else {
        o += 16;
        i += 16;
      }
      continue;
    }
    const __m256i lead = _mm256_srli_epi16(units, 12);
    const __m256i middle = _mm256_and_si256(_mm256_slli_epi16(units, 2), _mm256_set1_epi16(0x3F00));
    const __m256i tags = _mm256_or_si256(_mm256_set1_epi16(static_cast<short>(0x80E0)),
                                         _mm256_and_si256(below_800, _mm256_set1_epi16(0x4000)));
    const __m256i lead_middle = _mm256_or_si256(_mm256_or_si256(lead, middle), tags);
    const __m256i last = _mm256_or_si256(_mm256_and_si256(units, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i last_raw = _mm256_or_si256(last, _mm256_slli_epi16(units, 8));
    // Unpacking works within each 128-bit half: `first` holds units 0-3 and 8-11, `second`
    // units 4-7 and 12-15.
    const __m256i first = _mm256_unpacklo_epi16(lead_middle, last_raw);
    const __m256i second = _mm256_unpackhi_epi16(lead_middle, last_raw);
    const unsigned codes0 = codes & 0xFF;
    const unsigned codes1 = (codes >> 8) & 0xFF;
    const unsigned codes2 = (codes >> 16) & 0xFF;
    const unsigned codes3 = codes >> 24;
    const __m256i first_bytes = _mm256_shuffle_epi8(first, group_pair_control(codes0, codes2));
    const __m256i second_bytes = _mm256_shuffle_epi8(second, group_pair_control(codes1, codes3));
    o = put_shuffled(_mm256_castsi256_si128(first_bytes), codes0, o);
    o = put_shuffled(_mm256_castsi256_si128(second_bytes), codes1, o);
    o = put_shuffled(_mm256_extracti128_si256(first_bytes, 1), codes2, o);
    o = put_shuffled(_mm256_extracti128_si256(second_bytes, 1), codes3, o);
    i += 16;
  }
  return static_cast<std::size_t>(o - out) + encode_ssse3(in + i, size - i, o);
}

KORVATH_END_AVX2_REGION

bool avx2_supported() noexcept { return cpu_has_avx2(); }
#endif  // KORVATH_HAVE_X86_PATHS

std::size_t encode_words(const char16_t* in, std::size_t size, char* out) noexcept {
  return encode_baseline<false>(in, size, out);
}

constexpr Utf16ToUtf8Path kPaths[] = {
#if KORVATH_HAVE_X86_PATHS
    {"avx2", avx2_supported, encode_avx2},
    {"ssse3", ssse3_supported, encode_ssse3},
    {"sse2", always_supported, encode_sse2},
#endif
    {"portable", always_supported, encode_words},
};

}  // namespace

std::size_t utf16_to_utf8(const char16_t* in, std::size_t size, char* out) noexcept {
  return chosen_path<kPaths>().function(in, size, out);
}
const char* utf16_to_utf8_path() noexcept { return chosen_path<kPaths>().name; }
std::span<const Utf16ToUtf8Path> utf16_to_utf8_paths() noexcept { return kPaths; }

}  // namespace korvath::core
