#pragma once
// Block classification: where the seven bytes that delimit catalogue entries stand in one block
// of up to 64 bytes, as one 64-bit mask per byte. A caller classifies a block once and answers
// every search inside it with a shift and a count of trailing zeros, instead of one search call
// per delimiter.
//
// No path reads a byte outside [begin, end). The scanner runs the widest path that the CPU has;
// every path is exposed so that tests and benchmarks can hold it against the plain loop in
// `naive`.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/vector_paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvath::core {

inline constexpr std::size_t kByteClassBlockSize = 64;

// Bit i of each mask is set when byte i of the block is that byte; bits of bytes past the end
// of a short block are clear.
struct ByteClasses {
  std::uint64_t quote;          // 0x22
  std::uint64_t backslash;      // 0x5C
  std::uint64_t newline;        // 0x0A
  std::uint64_t colon;          // 0x3A
  std::uint64_t comma;          // 0x2C
  std::uint64_t opening_brace;  // 0x7B
  std::uint64_t closing_brace;  // 0x7D
};

// A classification of the first min(64, end - begin) bytes of [begin, end) (none when
// begin == end) into `out`.
using ClassifyBlockFn = void (*)(const char* begin, const char* end, ByteClasses& out) noexcept;

// The path that this CPU runs, as a function to call directly in a hot loop.
[[nodiscard]] ClassifyBlockFn chosen_classify_block() noexcept;

// Every path compiled into this build, widest first, the portable one last. A path may be
// compiled in but not supported by the running CPU: check `supported()` before calling it.
using ByteClassPath = VectorPath<ClassifyBlockFn>;
[[nodiscard]] std::span<const ByteClassPath> byte_class_paths() noexcept;

#if defined(__x86_64__)
// The seven bytes as vectors in memory, so that each compare takes its needle from there instead
// of broadcasting it from a register first. Not const: a constant would be folded back into
// broadcasts. Nothing writes it. A row is as wide as the widest vector; AVX2 reads its first half.
struct alignas(64) ByteClassNeedles {
  char bytes[7][64];
};
extern ByteClassNeedles byte_class_needles;

// The AVX2 classification of a full block of 64 bytes at `begin`, inline for callers that are
// compiled for AVX2 themselves (classify_block costs them a call per block). Only for CPUs
// that have AVX2.
__attribute__((target("avx2"))) inline std::uint64_t avx2_class_mask(__m256i low, __m256i high, int which) noexcept {
  const __m256i needle = _mm256_load_si256(reinterpret_cast<const __m256i*>(byte_class_needles.bytes[which]));
  const auto low_bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, needle)));
  const auto high_bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, needle)));
  return std::uint64_t{low_bits} | (std::uint64_t{high_bits} << 32);
}

__attribute__((target("avx2"))) inline void classify_full_block_avx2(const char* begin, ByteClasses& out) noexcept {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 32));
  out.quote = avx2_class_mask(low, high, 0);
  out.backslash = avx2_class_mask(low, high, 1);
  out.newline = avx2_class_mask(low, high, 2);
  out.colon = avx2_class_mask(low, high, 3);
  out.comma = avx2_class_mask(low, high, 4);
  out.opening_brace = avx2_class_mask(low, high, 5);
  out.closing_brace = avx2_class_mask(low, high, 6);
}

// The AVX-512 classification of a full block: one load, and each compare gives a whole mask.
// Only for CPUs that have AVX512BW.
__attribute__((target("avx512f,avx512bw"))) inline std::uint64_t avx512_class_mask(__m512i block, int which) noexcept {
  return _mm512_cmpeq_epi8_mask(block, _mm512_load_si512(byte_class_needles.bytes[which]));
}

__attribute__((target("avx512f,avx512bw"))) inline void classify_full_block_avx512(const char* begin,
                                                                                   ByteClasses& out) noexcept {
  const __m512i block = _mm512_loadu_si512(begin);
  out.quote = avx512_class_mask(block, 0);
  out.backslash = avx512_class_mask(block, 1);
  out.newline = avx512_class_mask(block, 2);
  out.colon = avx512_class_mask(block, 3);
  out.comma = avx512_class_mask(block, 4);
  out.opening_brace = avx512_class_mask(block, 5);
  out.closing_brace = avx512_class_mask(block, 6);
}
#endif

// A plain byte-at-a-time loop: obviously right, the reference of the tests.
namespace naive {
// Classifies as every path does; see ClassifyBlockFn.
void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept;
}  // namespace naive

}  // namespace korvath::core
