// Block classification for AVX-512, AVX2 and SSE2 on x86-64, NEON on arm64, and plain bytes
// everywhere; the scanner runs the widest path that the CPU has.
#include "core/byte_classes.h"

#include <cstring>

#include "core/cpu_features.h"
#include "core/vector_paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVATH_HAVE_X86_PATHS 1
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define KORVATH_HAVE_NEON_PATH 1
#endif

// GCC would otherwise gather the 32-bit halves of the masks in vector registers and shuffle them
// together, which takes more instructions than the plain shifts and ors.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace korvath::core {

namespace naive {
void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  out = ByteClasses{};
  const std::size_t size = static_cast<std::size_t>(end - begin);
  const std::size_t count = size < kByteClassBlockSize ? size : kByteClassBlockSize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (begin[i]) {
      case '"':
        out.quote |= bit;
        break;
      case '\\':
        out.backslash |= bit;
        break;
      case '\n':
        out.newline |= bit;
        break;
      case ':':
        out.colon |= bit;
        break;
      case ',':
        out.comma |= bit;
        break;
      case '{':
        out.opening_brace |= bit;
        break;
      case '}':
        out.closing_brace |= bit;
        break;
      default:
        break;
    }
  }
}
}  // namespace naive

#if KORVATH_HAVE_X86_PATHS
namespace {
// Each of the seven bytes repeated across one vector, in the order of ByteClasses' masks.
constexpr ByteClassNeedles splat_needles() noexcept {
  constexpr char kNeedles[7] = {'"', '\\', '\n', ':', ',', '{', '}'};
  ByteClassNeedles needles{};
  for (int which = 0; which < 7; ++which)
    for (char& lane : needles.bytes[which]) lane = kNeedles[which];
  return needles;
}
}  // namespace

// Initialised at compile time, so a classification from another static initialiser sees it.
constinit ByteClassNeedles byte_class_needles = splat_needles();
#endif

namespace {

// A block shorter than 64 bytes is classified from a zero-padded copy: zero is none of the
// seven bytes, so the padding leaves every bit past the end clear, and no load leaves the text.
// Only the last block of a text is short, so this stays out of the way of the full ones.
template <void (*ClassifyFull)(const char*, ByteClasses&) noexcept>
[[gnu::noinline]] void classify_short(const char* begin, std::size_t size, ByteClasses& out) noexcept {
  alignas(64) char padded[kByteClassBlockSize] = {};
  if (size != 0) std::memcpy(padded, begin, size);
  ClassifyFull(padded, out);
}

// A path's ClassifyBlockFn over its classification of full blocks.
template <void (*ClassifyFull)(const char*, ByteClasses&) noexcept>
void classify_block_by(const char* begin, const char* end, ByteClasses& out) noexcept {
  const auto size = static_cast<std::size_t>(end - begin);
  if (size >= kByteClassBlockSize) [[likely]] {
    ClassifyFull(begin, out);
  } else {
    classify_short<ClassifyFull>(begin, size, out);
  }
}

#if KORVATH_HAVE_X86_PATHS
// --- SSE2: every x86-64 CPU has it. Four 16-byte lanes per block. ---
[[gnu::always_inline]] inline std::uint64_t sse2_mask(const __m128i (&lanes)[4], char byte) noexcept {
  const __m128i needle = _mm_set1_epi8(byte);
  std::uint64_t mask = 0;
  for (int lane = 0; lane < 4; ++lane)
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes[lane], needle)))} << (16 * lane);
  return mask;
}

[[gnu::always_inline]] inline void sse2_classify_full(const char* begin, ByteClasses& out) noexcept {
  const __m128i lanes[4] = {
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 16)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 32)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 48)),
  };
  out.quote = sse2_mask(lanes, '"');
  out.backslash = sse2_mask(lanes, '\\');
  out.newline = sse2_mask(lanes, '\n');
  out.colon = sse2_mask(lanes, ':');
  out.comma = sse2_mask(lanes, ',');
  out.opening_brace = sse2_mask(lanes, '{');
  out.closing_brace = sse2_mask(lanes, '}');
}

// --- AVX2: chosen at run time; everything in this region is compiled for AVX2. ---
KORVATH_BEGIN_AVX2_REGION

void avx2_classify_full_block(const char* begin, ByteClasses& out) noexcept { classify_full_block_avx2(begin, out); }

KORVATH_END_AVX2_REGION

bool avx2_supported() noexcept { return cpu_has_avx2(); }

// --- AVX-512: chosen at run time where the CPU has AVX512BW. ---
__attribute__((target("avx512f,avx512bw"))) void avx512_classify_full_block(const char* begin,
                                                                            ByteClasses& out) noexcept {
  classify_full_block_avx512(begin, out);
}

bool avx512_supported() noexcept { return cpu_has_avx512bw(); }

void sse2_classify_full_block(const char* begin, ByteClasses& out) noexcept { sse2_classify_full(begin, out); }

#endif  // KORVATH_HAVE_X86_PATHS

#if KORVATH_HAVE_NEON_PATH
// --- NEON: every arm64 CPU has it. Four 16-byte lanes per block. NEON has no movemask: each
// lane's compare result keeps bit (i mod 8) of byte i, and three rounds of pairwise adds fold
// the 64 bytes into the 8 bytes of the mask, byte i of the block at bit i. ---
[[gnu::always_inline]] inline std::uint64_t neon_mask(const uint8x16_t (&lanes)[4], std::uint8_t byte) noexcept {
  static constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vld1q_u8(kBits);
  const uint8x16_t needle = vdupq_n_u8(byte);
  const uint8x16_t low =
      vpaddq_u8(vandq_u8(vceqq_u8(lanes[0], needle), bits), vandq_u8(vceqq_u8(lanes[1], needle), bits));
  const uint8x16_t high =
      vpaddq_u8(vandq_u8(vceqq_u8(lanes[2], needle), bits), vandq_u8(vceqq_u8(lanes[3], needle), bits));
  uint8x16_t folded = vpaddq_u8(low, high);
  folded = vpaddq_u8(folded, folded);
  return vgetq_lane_u64(vreinterpretq_u64_u8(folded), 0);
}

void neon_classify_full_block(const char* begin, ByteClasses& out) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(begin);
  const uint8x16_t lanes[4] = {vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)};
  out.quote = neon_mask(lanes, '"');
  out.backslash = neon_mask(lanes, '\\');
  out.newline = neon_mask(lanes, '\n');
  out.colon = neon_mask(lanes, ':');
  out.comma = neon_mask(lanes, ',');
  out.opening_brace = neon_mask(lanes, '{');
  out.closing_brace = neon_mask(lanes, '}');
}
#endif  // KORVATH_HAVE_NEON_PATH

constexpr ByteClassPath kPaths[] = {
#if KORVATH_HAVE_X86_PATHS
    {"avx512", avx512_supported, classify_block_by<avx512_classify_full_block>},
    {"avx2", avx2_supported, classify_block_by<avx2_classify_full_block>},
    {"sse2", always_supported, classify_block_by<sse2_classify_full_block>},
#endif
#if KORVATH_HAVE_NEON_PATH
    {"neon", always_supported, classify_block_by<neon_classify_full_block>},
#endif
    {"portable", always_supported, naive::classify_block},
};

}  // namespace

ClassifyBlockFn chosen_classify_block() noexcept { return chosen_path<kPaths>().function; }
std::span<const ByteClassPath> byte_class_paths() noexcept { return kPaths; }

}  // namespace korvath::core
