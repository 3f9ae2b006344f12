#pragma once
// The vector trait: the few operations that the vector kernels are written over, once per
// instruction set. A kernel is a template over one of these types, instantiated inside a
// function compiled for that set (core/vector_paths.h says which sets a build has).
//
// Every type has:
//  - `kWidth`, the bytes of one vector, and `Vector`, one vector of them;
//  - `Equal`, the result of comparing two vectors byte by byte;
//  - `load(out, at)`: kWidth bytes from `at`, which need no alignment;
//  - `cmpeq(out, a, b)`: which bytes of `a` and `b` are equal;
//  - `movemask(equal)`: the comparisons of 64 bytes (64 / kWidth of them, in memory order) as
//    one 64-bit mask, byte i at bit i;
//  - `supported()`: whether the running CPU has the set.
// Vectors are passed by reference and wrapped in a struct: a kernel that is not yet inlined
// into a function compiled for the set must not pass a wide vector by value, whose calling
// convention depends on the set.

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace korvath::core {

// No vector instructions: a vector is a 64-bit word, and the compare finds its zero bytes
// after an exclusive or. Every CPU runs it.
struct PortableVectors {
  static_assert(std::endian::native == std::endian::little, "byte i of a word is its bits 8i to 8i + 7");
  static constexpr std::size_t kWidth = 8;
  struct Vector {
    std::uint64_t bits;
  };
  // The high bit of each byte that was equal; the other bits clear.
  struct Equal {
    std::uint64_t high_bits;
  };
  static bool supported() noexcept { return true; }
  static void load(Vector& out, const char* at) noexcept { std::memcpy(&out.bits, at, sizeof out.bits); }
  static void cmpeq(Equal& out, const Vector& a, const Vector& b) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t differ = a.bits ^ b.bits;
    // A byte's high bit after the add is set when its low seven bits are not all zero; no add
    // carries into the next byte (0x7F + 0x7F < 0x100), so no byte disturbs another.
    out.high_bits = ~(((differ & kLow7) + kLow7) | differ | kLow7);
  }
  static std::uint64_t movemask(const Equal (&equal)[8]) noexcept {
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < 8; ++lane) {
      // Gathers bit 8i + 7 of each byte i into bit 56 + i: the products land on distinct bits,
      // so no carry reaches the top byte.
      const std::uint64_t bits = ((equal[lane].high_bits >> 7) * 0x0102040810204080ULL) >> 56;
      mask |= bits << (8 * lane);
    }
    return mask;
  }
};

#if defined(__x86_64__)
// Every x86-64 CPU has SSE2.
struct Sse2Vectors {
  static constexpr std::size_t kWidth = 16;
  struct Vector {
    __m128i bits;
  };
  using Equal = Vector;
  static bool supported() noexcept { return true; }
  static void load(Vector& out, const char* at) noexcept {
    out.bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static void cmpeq(Equal& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm_cmpeq_epi8(a.bits, b.bits);
  }
  static std::uint64_t movemask(const Equal (&equal)[4]) noexcept {
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < 4; ++lane)
      mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(equal[lane].bits))} << (16 * lane);
    return mask;
  }
};

struct Avx2Vectors {
  static constexpr std::size_t kWidth = 32;
  struct Vector {
    __m256i bits;
  };
  using Equal = Vector;
  // With the bit instructions that the paths compiled for AVX2 use as well (vector_paths.h).
  static bool supported() noexcept { return cpu_has_avx2_and_bit_instructions(); }
  __attribute__((target("avx2"))) static void load(Vector& out, const char* at) noexcept {
    out.bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  __attribute__((target("avx2"))) static void cmpeq(Equal& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm256_cmpeq_epi8(a.bits, b.bits);
  }
  __attribute__((target("avx2"))) static std::uint64_t movemask(const Equal (&equal)[2]) noexcept {
    const auto low = static_cast<unsigned>(_mm256_movemask_epi8(equal[0].bits));
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8(equal[1].bits));
    return std::uint64_t{low} | (std::uint64_t{high} << 32);
  }
};

// AVX-512 with byte and word instructions: one vector is a whole block, and the compare gives
// its mask directly.
struct Avx512Vectors {
  static constexpr std::size_t kWidth = 64;
  struct Vector {
    __m512i bits;
  };
  struct Equal {
    __mmask64 bits;
  };
  static bool supported() noexcept { return cpu_has_avx512bw() && cpu_has_avx2_and_bit_instructions(); }
  __attribute__((target("avx512f,avx512bw"))) static void load(Vector& out, const char* at) noexcept {
    out.bits = _mm512_loadu_si512(at);
  }
  __attribute__((target("avx512f,avx512bw"))) static void cmpeq(Equal& out, const Vector& a, const Vector& b) noexcept {
    out.bits = _mm512_cmpeq_epi8_mask(a.bits, b.bits);
  }
  static std::uint64_t movemask(const Equal (&equal)[1]) noexcept { return equal[0].bits; }
};
#endif

#if defined(__aarch64__)
// Every arm64 CPU has NEON. NEON has no movemask: each compare result keeps bit (i mod 8) of
// byte i, and three rounds of pairwise adds fold the 64 bytes into the 8 bytes of the mask.
struct NeonVectors {
  static constexpr std::size_t kWidth = 16;
  struct Vector {
    uint8x16_t bits;
  };
  using Equal = Vector;
  static bool supported() noexcept { return true; }
  static void load(Vector& out, const char* at) noexcept {
    out.bits = vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
  }
  static void cmpeq(Equal& out, const Vector& a, const Vector& b) noexcept { out.bits = vceqq_u8(a.bits, b.bits); }
  static std::uint64_t movemask(const Equal (&equal)[4]) noexcept {
    static constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(kBits);
    const uint8x16_t low = vpaddq_u8(vandq_u8(equal[0].bits, bits), vandq_u8(equal[1].bits, bits));
    const uint8x16_t high = vpaddq_u8(vandq_u8(equal[2].bits, bits), vandq_u8(equal[3].bits, bits));
    uint8x16_t folded = vpaddq_u8(low, high);
    folded = vpaddq_u8(folded, folded);
    return vgetq_lane_u64(vreinterpretq_u64_u8(folded), 0);
  }
};
#endif

}  // namespace korvath::core
