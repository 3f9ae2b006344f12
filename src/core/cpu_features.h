#pragma once
// What the running CPU can do, asked where a vector path is chosen (once, at load time).

#if defined(__x86_64__)
#include <cpuid.h>
#endif

// Between these two, every function is compiled for AVX2 (whatever the build's own target), so
// that one file can hold a path for CPUs that have it beside the baseline ones.
#if defined(__clang__)
#define KORVATH_BEGIN_AVX2_REGION \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KORVATH_END_AVX2_REGION _Pragma("clang attribute pop")
#else
#define KORVATH_BEGIN_AVX2_REGION _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KORVATH_END_AVX2_REGION _Pragma("GCC pop_options")
#endif

namespace korvath::core {

#if defined(__x86_64__)
// AVX2. Safe to call from a static initialiser that runs ahead of the runtime's own.
[[nodiscard]] inline bool cpu_has_avx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// AVX-512 with byte and word instructions (AVX512BW), enabled by the OS for its registers.
[[nodiscard]] inline bool cpu_has_avx512bw() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

// AVX2 with BMI1, BMI2, LZCNT and POPCNT: the set the scanner's fast entry scan is compiled for.
[[nodiscard]] inline bool cpu_has_avx2_and_bit_instructions() noexcept {
  // Not every compiler's __builtin_cpu_supports knows LZCNT: CPUID leaf 0x80000001, ECX bit 5.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool has_lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
  return cpu_has_avx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && has_lzcnt;
}
#endif

}  // namespace korvath::core
