// The CPU features read from CPUID and XGETBV against the compiler's own reading of them, which
// the module cannot use everywhere (see core/cpu_features.h) but the tests can.
#include "core/cpu_features.h"

#include <gtest/gtest.h>

namespace korvath::core {
namespace {

#if defined(__x86_64__)
TEST(CpuFeatures, AgreeWithTheCompilersReading) {
  __builtin_cpu_init();
  const X86Features features = read_x86_features();
  EXPECT_EQ(features.ssse3, __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(features.popcnt, __builtin_cpu_supports("popcnt") != 0);
  EXPECT_EQ(features.bmi1, __builtin_cpu_supports("bmi") != 0);
  EXPECT_EQ(features.bmi2, __builtin_cpu_supports("bmi2") != 0);
  EXPECT_EQ(features.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(features.avx512bw, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"));
}
#else
TEST(CpuFeatures, AgreeWithTheCompilersReading) { GTEST_SKIP() << "x86-64 only"; }
#endif

}  // namespace
}  // namespace korvath::core
