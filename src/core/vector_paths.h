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
#include <type_traits>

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

// The path of the table `Paths` (a constant array) that this process runs.
template <auto& Paths>
[[nodiscard]] const auto& chosen_path() noexcept {
  using Path = std::remove_cvref_t<decltype(Paths[0])>;
  static const Path& chosen = first_supported(std::span<const Path>(Paths));
  return chosen;
}

}  // namespace korvath::core
