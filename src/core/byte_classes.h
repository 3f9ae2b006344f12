#pragma once
// Block classification: where the seven bytes that delimit catalogue entries stand in one block
// of up to 64 bytes, as one 64-bit mask per byte. A caller classifies a block once and answers
// every search inside it with a shift and a count of trailing zeros, instead of one search call
// per delimiter.
//
// No path reads a byte outside [begin, end). The scanner runs the widest path that the CPU has;
// every path is exposed so that tests and benchmarks can hold it against a plain loop.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/vector_paths.h"

namespace korvath::core {

inline constexpr std::size_t kByteClassBlockSize = 64;

// Bit i of each mask is set when byte i of the block is that byte (kByteClasses says which);
// bits of bytes past the end of a short block are clear.
struct ByteClasses {
  std::uint64_t quote;
  std::uint64_t backslash;
  std::uint64_t newline;
  std::uint64_t colon;
  std::uint64_t comma;
  std::uint64_t opening_brace;
  std::uint64_t closing_brace;
};

// The seven bytes, each with its mask: the one list that the kernel and the tests read.
struct ByteClass {
  char byte;
  std::uint64_t ByteClasses::*mask;
};
inline constexpr ByteClass kByteClasses[] = {
    {'"', &ByteClasses::quote},         {'\\', &ByteClasses::backslash}, {'\n', &ByteClasses::newline},
    {':', &ByteClasses::colon},         {',', &ByteClasses::comma},      {'{', &ByteClasses::opening_brace},
    {'}', &ByteClasses::closing_brace},
};
inline constexpr std::size_t kByteClassCount = std::size(kByteClasses);

// A classification of the first min(64, end - begin) bytes of [begin, end) (none when
// begin == end) into `out`.
using ClassifyBlockFn = void (*)(const char* begin, const char* end, ByteClasses& out) noexcept;

// The path that this CPU runs, as a function to call directly in a hot loop.
[[nodiscard]] ClassifyBlockFn chosen_classify_block() noexcept;

// Every path compiled into this build (KORVATH_FOR_EACH_VECTOR_PATH), widest first, the
// portable one last. A path may be compiled in but not supported by the running CPU: check
// `supported()` before calling it.
using ByteClassPath = VectorPath<ClassifyBlockFn>;
[[nodiscard]] std::span<const ByteClassPath> byte_class_paths() noexcept;

}  // namespace korvath::core
