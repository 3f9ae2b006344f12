// Block classification for AVX2 and SSE2 on x86-64 and plain bytes everywhere, with the public
// function bound once to the widest path that the running CPU has.
#include "util/byte_classes.h"

#include <atomic>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVATH_HAVE_X86_PATHS 1
#endif

namespace korvath::util {

namespace naive {
void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  out = ByteClasses{};
  const std::size_t size = static_cast<std::size_t>(end - begin);
  const std::size_t count = size < kByteClassBlockSize ? size : kByteClassBlockSize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (begin[i]) {
      case '"': out.quote |= bit; break;
      case '\\': out.backslash |= bit; break;
      case '\n': out.newline |= bit; break;
      case ':': out.colon |= bit; break;
      case ',': out.comma |= bit; break;
      case '{': out.opening_brace |= bit; break;
      case '}': out.closing_brace |= bit; break;
      default: break;
    }
  }
}
}  // namespace naive

namespace {

bool always_supported() noexcept { return true; }

// A block shorter than 64 bytes is classified from a zero-padded copy: zero is none of the
// seven bytes, so the padding leaves every bit past the end clear, and no load leaves the text.
// Answers where the 64 bytes to classify start.
[[gnu::always_inline]] inline const char* full_block(const char* begin, const char* end,
                                                     char (&padded)[kByteClassBlockSize]) noexcept {
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (size >= kByteClassBlockSize) return begin;
  std::memset(padded, 0, sizeof padded);
  if (size != 0) std::memcpy(padded, begin, size);
  return padded;
}

#if KORVATH_HAVE_X86_PATHS
// --- SSE2: every x86-64 CPU has it. Four 16-byte lanes per block. ---
[[gnu::always_inline]] inline std::uint64_t sse2_mask(const __m128i (&lanes)[4], char byte) noexcept {
  const __m128i needle = _mm_set1_epi8(byte);
  std::uint64_t mask = 0;
  for (int lane = 0; lane < 4; ++lane)
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes[lane], needle)))}
            << (16 * lane);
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
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

[[gnu::always_inline]] inline std::uint64_t avx2_mask(__m256i low, __m256i high, char byte) noexcept {
  const __m256i needle = _mm256_set1_epi8(byte);
  const auto low_bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, needle)));
  const auto high_bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, needle)));
  return std::uint64_t{low_bits} | (std::uint64_t{high_bits} << 32);
}

[[gnu::always_inline]] inline void avx2_classify_full(const char* begin, ByteClasses& out) noexcept {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 32));
  out.quote = avx2_mask(low, high, '"');
  out.backslash = avx2_mask(low, high, '\\');
  out.newline = avx2_mask(low, high, '\n');
  out.colon = avx2_mask(low, high, ':');
  out.comma = avx2_mask(low, high, ',');
  out.opening_brace = avx2_mask(low, high, '{');
  out.closing_brace = avx2_mask(low, high, '}');
}

void avx2_classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  alignas(64) char padded[kByteClassBlockSize];
  avx2_classify_full(full_block(begin, end, padded), out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool avx2_supported() noexcept {
  // Needed when this runs from a static initialiser ahead of the runtime's own.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void sse2_classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  alignas(64) char padded[kByteClassBlockSize];
  sse2_classify_full(full_block(begin, end, padded), out);
}
#endif  // KORVATH_HAVE_X86_PATHS

constexpr ByteClassPath kPaths[] = {
#if KORVATH_HAVE_X86_PATHS
    {"avx2", avx2_supported, avx2_classify_block},
    {"sse2", always_supported, sse2_classify_block},
#endif
    {"scalar", always_supported, naive::classify_block},
};

const ByteClassPath& chosen_path() noexcept {
  static const ByteClassPath& chosen = []() -> const ByteClassPath& {
    for (const ByteClassPath& path : kPaths)
      if (path.supported()) return path;
    return std::end(kPaths)[-1];
  }();
  return chosen;
}

// The public function calls through this; it starts at a resolver that binds the chosen path
// and forwards its own call, so a classification made before the load-time binding below (from
// another static initialiser) is still right. Relaxed loads are plain loads.
void resolve_classify_block(const char* begin, const char* end, ByteClasses& out) noexcept;
constinit std::atomic<ClassifyBlockFn> bound_classify_block{resolve_classify_block};

const ByteClassPath& bind_chosen_path() noexcept {
  const ByteClassPath& path = chosen_path();
  bound_classify_block.store(path.classify_block, std::memory_order_relaxed);
  return path;
}

void resolve_classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  bind_chosen_path().classify_block(begin, end, out);
}

[[maybe_unused]] const ByteClassPath& bound_at_load = bind_chosen_path();

}  // namespace

void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  bound_classify_block.load(std::memory_order_relaxed)(begin, end, out);
}
ClassifyBlockFn chosen_classify_block() noexcept { return chosen_path().classify_block; }
const char* byte_classes_path() noexcept { return chosen_path().name; }
ByteClassPaths byte_class_paths() noexcept { return {std::begin(kPaths), std::end(kPaths)}; }

}  // namespace korvath::util
