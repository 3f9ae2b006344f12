#pragma once
// Block classification: where the seven bytes that delimit catalogue entries stand in one block
// of up to 64 bytes, as one 64-bit mask per byte. A caller classifies a block once and answers
// every search inside it with a shift and a count of trailing zeros, instead of one search call
// per delimiter.
//
// classify_block never reads a byte outside [begin, end). The public function dispatches once,
// at load time, to the widest vector path that the CPU has; the per-path functions are exposed
// so that tests and benchmarks can hold every path against the plain loop in `naive`.

#include <cstddef>
#include <cstdint>

namespace korvath::util {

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

// Classifies the first min(64, end - begin) bytes of [begin, end) (none when begin == end).
void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept;

using ClassifyBlockFn = void (*)(const char* begin, const char* end, ByteClasses& out) noexcept;

// The path classify_block uses, as a function to call directly in a hot loop.
[[nodiscard]] ClassifyBlockFn chosen_classify_block() noexcept;

// The name of that path: "avx2", "sse2" or "scalar".
[[nodiscard]] const char* byte_classes_path() noexcept;

// One classification path. A path may be compiled in but not supported by the running CPU:
// check `supported()` before calling it.
struct ByteClassPath {
  const char* name;
  bool (*supported)() noexcept;
  ClassifyBlockFn classify_block;
};

// Every path compiled into this build, widest first, the scalar one last.
struct ByteClassPaths {
  const ByteClassPath* begin;
  const ByteClassPath* end;
};
[[nodiscard]] ByteClassPaths byte_class_paths() noexcept;

// A plain byte-at-a-time loop: obviously right, the reference of the tests.
namespace naive {
void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept;
}  // namespace naive

}  // namespace korvath::util
