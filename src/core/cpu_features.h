#pragma once
// What the running CPU can do, asked where a vector path is chosen (once, at load time).
//
// On x86-64 the answers come from CPUID and XGETBV themselves rather than from the compiler's
// __builtin_cpu_supports: that one reads a table of the compiler's runtime (`__cpu_model`),
// which not every runtime has (Zig's for macOS lacks it) and which a static initialiser that
// runs ahead of the runtime's own would read unfilled. CPUID needs nothing.

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace korvath::core {

#if defined(__x86_64__)
// The features the vector paths are compiled for, each both in the CPU and, for the wide
// registers, enabled by the OS (which saves them on a context switch).
struct X86Features {
  bool ssse3 = false;
  bool popcnt = false;
  bool lzcnt = false;
  bool bmi1 = false;
  bool bmi2 = false;
  bool avx2 = false;
  bool avx512bw = false;  // with AVX512F, which it extends
};

[[nodiscard]] inline X86Features read_x86_features() noexcept {
  X86Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.ssse3 = (ecx & (1u << 9)) != 0;
  features.popcnt = (ecx & (1u << 23)) != 0;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  // XGETBV with ECX = 0: which register states the OS saves. Bits 1-2 are XMM and YMM; bits
  // 5-7 the AVX-512 mask registers and the upper halves and upper sixteen of the ZMM registers.
  unsigned long long enabled = 0;
  if (osxsave) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    enabled = (static_cast<unsigned long long>(high) << 32) | low;
  }
  const bool os_saves_ymm = (enabled & 0x6) == 0x6;
  const bool os_saves_zmm = (enabled & 0xE6) == 0xE6;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    features.bmi1 = (ebx & (1u << 3)) != 0;
    features.bmi2 = (ebx & (1u << 8)) != 0;
    features.avx2 = avx && os_saves_ymm && (ebx & (1u << 5)) != 0;
    features.avx512bw = os_saves_zmm && (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0;
  }
  // LZCNT (AMD's ABM, adopted by Intel with Haswell): extended leaf 0x80000001, ECX bit 5.
  if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0) features.lzcnt = (ecx & (1u << 5)) != 0;
  return features;
}

// The features, read once per process: CPUID is slow, and slower still where a hypervisor
// answers it.
[[nodiscard]] inline const X86Features& x86_features() noexcept {
  static const X86Features features = read_x86_features();
  return features;
}

[[nodiscard]] inline bool cpu_has_ssse3() noexcept { return x86_features().ssse3; }

[[nodiscard]] inline bool cpu_has_avx2() noexcept { return x86_features().avx2; }

// AVX-512 with byte and word instructions (AVX512BW), enabled by the OS for its registers.
[[nodiscard]] inline bool cpu_has_avx512bw() noexcept { return x86_features().avx512bw; }

// AVX2 with BMI1, BMI2, LZCNT and POPCNT: the set the scanner's fast entry scan is compiled for.
[[nodiscard]] inline bool cpu_has_avx2_and_bit_instructions() noexcept {
  const X86Features& features = x86_features();
  return features.avx2 && features.bmi1 && features.bmi2 && features.lzcnt && features.popcnt;
}
#endif

}  // namespace korvath::core
