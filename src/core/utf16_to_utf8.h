#pragma once
// UTF-16 units into UTF-8 bytes, written the way the host's own UTF-8 copy of a string writes
// them: a surrogate pair becomes one four-byte sequence and a surrogate that is not part of a
// pair becomes U+FFFD (EF BF BD).
//
// The contract of every path:
//  - `out` has room for 3 * size + 2 bytes; no store reaches past that. The bytes past the
//    answered length are left undefined.
//  - Nothing outside in[0, size) is read.
//  - A store made while unit r is still to be read (first read or read again) ends at most
//    size + 3 + 2 * r bytes past `out`. So the units may sit in the same block as the output,
//    at an even byte offset of at least size + 3 from `out`, and be encoded in place: unit r
//    then starts at or past that bound, and no store reaches a unit still to be read. (The
//    shuffled blocks are what need the 3: their last 16-byte store ends up to 4 bytes past
//    3 bytes per unit read, 3 * r + 4, for the unit r after the block.)
//
// The public function runs the widest path that the CPU has (core/vector_paths.h); every path
// is exposed so that tests and benchmarks can hold every path against the
// plain loop in `naive`.

#include <cstddef>
#include <span>

#include "core/vector_paths.h"

namespace korvath::core {

// The UTF-8 form of in[0, size) into `out`; answers the number of bytes written.
[[nodiscard]] std::size_t utf16_to_utf8(const char16_t* in, std::size_t size, char* out) noexcept;

using Utf16ToUtf8Fn = std::size_t (*)(const char16_t* in, std::size_t size, char* out) noexcept;

// The name of the path utf16_to_utf8 uses: "avx2", "ssse3", "sse2" or "portable".
[[nodiscard]] const char* utf16_to_utf8_path() noexcept;

// Every path compiled into this build, widest first, the portable one last. A path may be
// compiled in but not supported by the running CPU: check `supported()` before calling it.
using Utf16ToUtf8Path = VectorPath<Utf16ToUtf8Fn>;
[[nodiscard]] std::span<const Utf16ToUtf8Path> utf16_to_utf8_paths() noexcept;

// One unit at a time with a branch per case: obviously right, the reference of the tests.
namespace naive {
[[nodiscard]] std::size_t utf16_to_utf8(const char16_t* in, std::size_t size, char* out) noexcept;
}  // namespace naive

}  // namespace korvath::core
