// UTF-16 to UTF-8: a baseline path (SSE2 where the target has it, 64-bit words elsewhere) with
// fast cases for ASCII runs and for blocks that are three bytes throughout, and on x86-64 two
// paths chosen at run time, SSSE3 and AVX2, that encode blocks mixing widths with one byte
// shuffle per four units instead of unit by unit: one kernel (encode_shuffled) over a trait of
// 16-bit-unit vectors, instantiated for each.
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

// The shuffled blocks' trait: vectors of 16-bit units, as core/vectors.h has them of bytes
// (wrapped, passed by reference, each operation compiled for its instruction set). Besides the
// unit-wise `load`, `splat`, `bit_and`, `bit_or`, `cmpeq`, `shift_left<n>`, `shift_right<n>`:
//  - `kUnits` units to a vector, and `movemask`, one bit per byte of a vector;
//  - `put_low_bytes(o, units)`: the low byte of each unit, kUnits bytes at `o` (16 stored);
//  - `put_groups(lead_middle, last_raw, codes, o)`: the kept bytes of each group of four lanes
//    (see form_lanes below) in order at `o`, with the shuffles the codes pick; answers the end;
//  - `encode_rest(in, size, out)`: the units after the last block, the next narrower way.
#define KORVATH_SSSE3 __attribute__((target("ssse3")))

struct Ssse3Units {
  static constexpr std::size_t kUnits = 8;
  struct Vector {
    __m128i bits;
  };
  KORVATH_SSSE3 static void load(Vector& out, const char16_t* in) noexcept {
    out.bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  }
  KORVATH_SSSE3 static void splat(Vector& out, std::uint16_t unit) noexcept {
    out.bits = _mm_set1_epi16(static_cast<short>(unit));
  }
  KORVATH_SSSE3 static void bit_and(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm_and_si128(a.bits, b.bits);
  }
  KORVATH_SSSE3 static void bit_or(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm_or_si128(a.bits, b.bits);
  }
  KORVATH_SSSE3 static void cmpeq(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm_cmpeq_epi16(a.bits, b.bits);
  }
  template <int kBits>
  KORVATH_SSSE3 static void shift_left(Vector& out, const Vector& a) noexcept {
    out.bits = _mm_slli_epi16(a.bits, kBits);
  }
  template <int kBits>
  KORVATH_SSSE3 static void shift_right(Vector& out, const Vector& a) noexcept {
    out.bits = _mm_srli_epi16(a.bits, kBits);
  }
  KORVATH_SSSE3 static std::uint32_t movemask(const Vector& a) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a.bits));
  }
  KORVATH_SSSE3 static void put_low_bytes(char* o, const Vector& units) noexcept {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units.bits, units.bits));
  }
  KORVATH_SSSE3 static char* put_group(__m128i lanes, unsigned codes, char* o) noexcept {
    const GroupShuffle& shuffle = kGroupShuffles[codes];
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.control));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, control));
    return o + shuffle.control[kLengthByte];
  }
  KORVATH_SSSE3 static char* put_groups(const Vector& lead_middle, const Vector& last_raw, std::uint32_t codes,
                                        char* o) noexcept {
    o = put_group(_mm_unpacklo_epi16(lead_middle.bits, last_raw.bits), codes & 0xFF, o);
    return put_group(_mm_unpackhi_epi16(lead_middle.bits, last_raw.bits), codes >> 8, o);
  }
  static std::size_t encode_rest(const char16_t* in, std::size_t size, char* out) noexcept {
    return encode_baseline<true>(in, size, out);
  }
};

// Blocks of kUnits units. A block's last store is 16 bytes after at most 12 bytes per four
// units, so it ends at most 3 * r + 4 bytes out for the unit r after the block. Blocks are
// taken only while a unit is left after them (r < size), which keeps that within
// size + 3 + 2 * r and within 3 * size + 2. The rest goes the next narrower way.
}  // namespace

// The unit-wide constants of the shuffled blocks, as vectors in memory: not const, and outside
// the anonymous namespace, or the compiler would see that nothing writes them and fold them back
// into immediates, which it then broadcasts anew in every block.
struct alignas(32) UnitSplats {
  enum Which {
    kHighFive,
    kAboveAscii,
    kHighByte,
    kSurrogateTag,
    kLowSix,
    kContinuation,
    kLeadTags,
    kTwoByteTag,
    kMiddleBits,
    kCount
  };
  char16_t units[kCount][16];
};
constexpr UnitSplats make_unit_splats() noexcept {
  constexpr char16_t kValues[UnitSplats::kCount] = {0xF800, 0xFF80, 0xFF00, 0xD800, 0x3F, 0x80, 0x80E0, 0x4000, 0x3F00};
  UnitSplats splats{};
  for (int which = 0; which < UnitSplats::kCount; ++which)
    for (char16_t& unit : splats.units[which]) unit = kValues[which];
  return splats;
}
constinit UnitSplats unit_splats = make_unit_splats();

namespace {

template <class Units>
[[gnu::always_inline]] inline std::size_t encode_shuffled(const char16_t* in, std::size_t size, char* out) noexcept {
  using Vector = typename Units::Vector;
  constexpr std::uint32_t kAllAscii = static_cast<std::uint32_t>((std::uint64_t{1} << (2 * Units::kUnits)) - 1);
  Vector zero, high_five, above_ascii, high_byte, surrogate_tag, low_six, continuation, lead_tags, two_byte_tag,
      middle_bits;
  Units::splat(zero, 0);
  Units::load(high_five, unit_splats.units[UnitSplats::kHighFive]);
  Units::load(above_ascii, unit_splats.units[UnitSplats::kAboveAscii]);
  Units::load(high_byte, unit_splats.units[UnitSplats::kHighByte]);
  Units::load(surrogate_tag, unit_splats.units[UnitSplats::kSurrogateTag]);
  Units::load(low_six, unit_splats.units[UnitSplats::kLowSix]);
  Units::load(continuation, unit_splats.units[UnitSplats::kContinuation]);
  Units::load(lead_tags, unit_splats.units[UnitSplats::kLeadTags]);
  Units::load(two_byte_tag, unit_splats.units[UnitSplats::kTwoByteTag]);
  Units::load(middle_bits, unit_splats.units[UnitSplats::kMiddleBits]);
  char* o = out;
  std::size_t i = 0;
  while (i + Units::kUnits < size) {
    Vector units, tops, below_800, ascii, code_bytes, is_surrogate;
    Units::load(units, in + i);
    Units::bit_and(tops, units, high_five);
    Units::cmpeq(below_800, tops, zero);
    Units::bit_and(ascii, units, above_ascii);
    Units::cmpeq(ascii, ascii, zero);
    // Two bits per unit: its low byte from `ascii`, its high byte from `below_800` (ASCII
    // units are below 0x800 too, so an AND picks both).
    Units::bit_or(code_bytes, ascii, high_byte);
    Units::bit_and(code_bytes, code_bytes, below_800);
    const std::uint32_t codes = Units::movemask(code_bytes);
    Units::cmpeq(is_surrogate, tops, surrogate_tag);
    const std::uint32_t surrogates = Units::movemask(is_surrogate);
    if (surrogates != 0) {
      Units::put_low_bytes(o, units);
      i += put_up_to_surrogate(in + i, size - i, codes, surrogates, o);
      continue;
    }
    if (codes == kAllAscii) {
      // A run of ASCII. Blocks narrower than 16 units hand it to copy_ascii_prefix, which goes
      // 16 units at a time while it lasts; wider blocks go on by themselves, as cheaply.
      std::size_t run = 0;
      if constexpr (Units::kUnits < 16) run = copy_ascii_prefix<true>(in + i, size - i, o);
      if (run < Units::kUnits) {
        Units::put_low_bytes(o, units);
        run = Units::kUnits;
      }
      o += run;
      i += run;
      continue;
    }
    // Each unit's lane: the lead of three and the middle byte (with 0xE0 over the lead, 0x80
    // over the middle, and 0x40 more there for a two-byte lead), then the last byte and the
    // unit's low byte.
    Vector lead, middle, tags, lead_middle, last, raw, last_raw;
    Units::template shift_right<12>(lead, units);
    Units::template shift_left<2>(middle, units);
    Units::bit_and(middle, middle, middle_bits);
    Units::bit_and(tags, below_800, two_byte_tag);
    Units::bit_or(tags, tags, lead_tags);
    Units::bit_or(lead_middle, lead, middle);
    Units::bit_or(lead_middle, lead_middle, tags);
    Units::bit_and(last, units, low_six);
    Units::bit_or(last, last, continuation);
    Units::template shift_left<8>(raw, units);
    Units::bit_or(last_raw, last, raw);
    o = Units::put_groups(lead_middle, last_raw, codes, o);
    i += Units::kUnits;
  }
  return static_cast<std::size_t>(o - out) + Units::encode_rest(in + i, size - i, o);
}

KORVATH_SSSE3 std::size_t encode_ssse3(const char16_t* in, std::size_t size, char* out) noexcept {
  return encode_shuffled<Ssse3Units>(in, size, out);
}

bool ssse3_supported() noexcept { return cpu_has_ssse3(); }

#define KORVATH_AVX2 __attribute__((target("avx2")))

// 16 units a vector. Unpacking works within each 128-bit half, so the lanes of units 0-3 and
// 8-11 come in one register and those of 4-7 and 12-15 in the other, each half shuffled by
// its own group's control.
struct Avx2Units {
  static constexpr std::size_t kUnits = 16;
  struct Vector {
    __m256i bits;
  };
  KORVATH_AVX2 static void load(Vector& out, const char16_t* in) noexcept {
    out.bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  }
  KORVATH_AVX2 static void splat(Vector& out, std::uint16_t unit) noexcept {
    out.bits = _mm256_set1_epi16(static_cast<short>(unit));
  }
  KORVATH_AVX2 static void bit_and(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm256_and_si256(a.bits, b.bits);
  }
  KORVATH_AVX2 static void bit_or(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm256_or_si256(a.bits, b.bits);
  }
  KORVATH_AVX2 static void cmpeq(Vector& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm256_cmpeq_epi16(a.bits, b.bits);
  }
  template <int kBits>
  KORVATH_AVX2 static void shift_left(Vector& out, const Vector& a) noexcept {
    out.bits = _mm256_slli_epi16(a.bits, kBits);
  }
  template <int kBits>
  KORVATH_AVX2 static void shift_right(Vector& out, const Vector& a) noexcept {
    out.bits = _mm256_srli_epi16(a.bits, kBits);
  }
  KORVATH_AVX2 static std::uint32_t movemask(const Vector& a) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a.bits));
  }
  KORVATH_AVX2 static void put_low_bytes(char* o, const Vector& units) noexcept {
    const __m128i packed =
        _mm_packus_epi16(_mm256_castsi256_si128(units.bits), _mm256_extracti128_si256(units.bits, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packed);
  }
  KORVATH_AVX2 static __m256i group_pair_control(unsigned low_codes, unsigned high_codes) noexcept {
    const auto* low = reinterpret_cast<const __m128i*>(kGroupShuffles[low_codes].control);
    const auto* high = reinterpret_cast<const __m128i*>(kGroupShuffles[high_codes].control);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(low)), _mm_load_si128(high), 1);
  }
  KORVATH_AVX2 static char* put_shuffled(__m128i bytes, unsigned codes, char* o) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
    return o + kGroupShuffles[codes].control[kLengthByte];
  }
  KORVATH_AVX2 static char* put_groups(const Vector& lead_middle, const Vector& last_raw, std::uint32_t codes,
                                       char* o) noexcept {
    const __m256i first = _mm256_unpacklo_epi16(lead_middle.bits, last_raw.bits);
    const __m256i second = _mm256_unpackhi_epi16(lead_middle.bits, last_raw.bits);
    const unsigned codes0 = codes & 0xFF;
    const unsigned codes1 = (codes >> 8) & 0xFF;
    const unsigned codes2 = (codes >> 16) & 0xFF;
    const unsigned codes3 = codes >> 24;
    const __m256i first_bytes = _mm256_shuffle_epi8(first, group_pair_control(codes0, codes2));
    const __m256i second_bytes = _mm256_shuffle_epi8(second, group_pair_control(codes1, codes3));
    o = put_shuffled(_mm256_castsi256_si128(first_bytes), codes0, o);
    o = put_shuffled(_mm256_castsi256_si128(second_bytes), codes1, o);
    o = put_shuffled(_mm256_extracti128_si256(first_bytes, 1), codes2, o);
    return put_shuffled(_mm256_extracti128_si256(second_bytes, 1), codes3, o);
  }
  static std::size_t encode_rest(const char16_t* in, std::size_t size, char* out) noexcept {
    return encode_ssse3(in, size, out);
  }
};

KORVATH_AVX2 std::size_t encode_avx2(const char16_t* in, std::size_t size, char* out) noexcept {
  return encode_shuffled<Avx2Units>(in, size, out);
}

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
