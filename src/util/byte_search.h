#pragma once
// First occurrence of any of one, two or three given bytes in a byte range.
//
// Every function returns a pointer to the first byte in [begin, end) that equals one of the
// needles, or `end` when there is none. None of them reads a byte outside [begin, end).
// The public functions dispatch once, at load time, to the widest vector path that the CPU
// has; the per-path functions are exposed so that tests and benchmarks can hold every path
// against the plain loops in `naive`.

#include <cstddef>

namespace korvath::util {

[[nodiscard]] const char* find_byte(const char* begin, const char* end, char a) noexcept;
[[nodiscard]] const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept;
[[nodiscard]] const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept;

// The name of the path the public functions use: "avx2", "sse2", "neon" or "scalar".
[[nodiscard]] const char* byte_search_path() noexcept;

// One search path: the three functions of one instruction set.
struct ByteSearchPath {
  const char* name;
  bool (*supported)() noexcept;
  const char* (*find_byte)(const char*, const char*, char) noexcept;
  const char* (*find_first_of2)(const char*, const char*, char, char) noexcept;
  const char* (*find_first_of3)(const char*, const char*, char, char, char) noexcept;
};

// Every path compiled into this build, widest first, the scalar one last. A path may be
// compiled in but not supported by the running CPU: check `supported()` before calling it.
struct ByteSearchPaths {
  const ByteSearchPath* begin;
  const ByteSearchPath* end;
};
[[nodiscard]] ByteSearchPaths byte_search_paths() noexcept;

// Plain byte-at-a-time loops: obviously right, the reference of the tests and fuzzers.
namespace naive {
[[nodiscard]] const char* find_byte(const char* begin, const char* end, char a) noexcept;
[[nodiscard]] const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept;
[[nodiscard]] const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept;
}  // namespace naive

}  // namespace korvath::util
