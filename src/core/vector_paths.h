#pragma once
// The compiled forms ("paths") of one routine, and the run-time choice among them.
//
// A routine with vector paths keeps one table of them, widest first and "portable" last, which
// every CPU runs. The choice is the first path that the CPU supports, made on first use and
// kept: a function-local static is initialised once, thread-safely, on the first call, so a
// call from another file's static initialiser (which may run before this file's) still gets
// the right path; after that, a call costs a load and a well-predicted branch. Tests and
// benchmarks take the whole table and hold every supported path against the plain reference.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

// The one list of paths of the routines written over the vector trait (core/vectors.h): the
// block classifier and the scanner's walk. KORVATH_FOR_EACH_VECTOR_PATH(X) expands X(name,
// Vectors) for each path of this build, widest first and "portable" (no vector instructions)
// last; KORVATH_PATH_TARGET_<name> is what compiles a function for that path. A routine defines
// one function per path with these two and lists them in its table in the same order, e.g.
//   #define DEFINE(name, Vectors) KORVATH_PATH_TARGET_##name void run_##name() { run<Vectors>(); }
// The paths compiled for AVX2 and AVX-512 also use the bit instructions that come with them
// (BMI1, BMI2, LZCNT, POPCNT), and their `supported()` asks for those too.
#if defined(__x86_64__)
#define KORVATH_FOR_EACH_VECTOR_PATH(X)     \
  X(avx512, ::korvath::core::Avx512Vectors) \
  X(avx2, ::korvath::core::Avx2Vectors)     \
  X(sse2, ::korvath::core::Sse2Vectors)     \
  X(portable, ::korvath::core::PortableVectors)
#elif defined(__aarch64__)
#define KORVATH_FOR_EACH_VECTOR_PATH(X) \
  X(neon, ::korvath::core::NeonVectors) \
  X(portable, ::korvath::core::PortableVectors)
#else
#define KORVATH_FOR_EACH_VECTOR_PATH(X) X(portable, ::korvath::core::PortableVectors)
#endif
#define KORVATH_PATH_TARGET_avx512 __attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,lzcnt,popcnt")))
#define KORVATH_PATH_TARGET_avx2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
#define KORVATH_PATH_TARGET_sse2
#define KORVATH_PATH_TARGET_neon
#define KORVATH_PATH_TARGET_portable

namespace korvath::core {

template <class Fn>
struct VectorPath {
  const char* name;
  bool (*supported)() noexcept;
  Fn function;
};

[[nodiscard]] inline bool always_supported() noexcept { return true; }

// The first of `paths` that the running CPU supports; the last one when none is.
template <class Fn>
[[nodiscard]] const VectorPath<Fn>& first_supported(std::span<const VectorPath<Fn>> paths) noexcept {
  for (const VectorPath<Fn>& path : paths)
    if (path.supported()) return path;
  return paths.back();
}

// The path of `paths` called `name`, when the running CPU supports it; else the portable one.
template <class Fn>
[[nodiscard]] const VectorPath<Fn>& supported_path_named(std::span<const VectorPath<Fn>> paths,
                                                         std::string_view name) noexcept {
  for (const VectorPath<Fn>& path : paths)
    if (name == path.name && path.supported()) return path;
  return paths.back();
}

// The path of the table `Paths` (a constant array) that this process runs.
template <auto& Paths>
[[nodiscard]] const auto& chosen_path() noexcept {
  using Path = std::remove_cvref_t<decltype(Paths[0])>;
  static const Path& chosen = first_supported(std::span<const Path>(Paths));
  return chosen;
}

}  // namespace korvath::core
