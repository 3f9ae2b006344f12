#pragma once
// The block classifier's one kernel, written over the vector trait (core/vectors.h). It is
// instantiated for each path inside a function compiled for that path: byte_classes.cpp makes
// the classifiers of byte_class_paths() from it, and the scanner inlines it into its own walk of
// each path, so that a full block costs no call.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_classes.h"
#include "core/vectors.h"

namespace korvath::core {

// Each of the seven bytes repeated across one block, in the order of kByteClasses, for the
// compares to load instead of broadcasting each from a register first. Not const: a constant
// would be folded back into broadcasts. Nothing writes it.
struct alignas(64) ByteClassNeedles {
  char bytes[kByteClassCount][kByteClassBlockSize];
};
extern ByteClassNeedles byte_class_needles;

// The classification of the full block of 64 bytes at `begin`.
template <class Vectors>
[[gnu::always_inline]] inline void classify_full_block(const char* begin, ByteClasses& out) noexcept {
  constexpr std::size_t kLanes = kByteClassBlockSize / Vectors::kWidth;
  typename Vectors::Vector block[kLanes];
#pragma GCC unroll 8
  for (std::size_t lane = 0; lane < kLanes; ++lane) Vectors::load(block[lane], begin + lane * Vectors::kWidth);
#pragma GCC unroll 8
  for (std::size_t which = 0; which < kByteClassCount; ++which) {
    typename Vectors::Vector needle;
    Vectors::load(needle, byte_class_needles.bytes[which]);
    typename Vectors::Equal equal[kLanes];
#pragma GCC unroll 8
    for (std::size_t lane = 0; lane < kLanes; ++lane) Vectors::cmpeq(equal[lane], block[lane], needle);
    out.*kByteClasses[which].mask = Vectors::movemask(equal);
  }
}

// A ClassifyBlockFn. A block shorter than 64 bytes is classified from a zero-padded copy: zero
// is none of the seven bytes, so the padding leaves every bit past the end clear, and no load
// leaves the text. Only the last block of a text is short.
template <class Vectors>
[[gnu::always_inline]] inline void classify_block(const char* begin, const char* end, ByteClasses& out) noexcept {
  const auto size = static_cast<std::size_t>(end - begin);
  if (size >= kByteClassBlockSize) [[likely]] {
    classify_full_block<Vectors>(begin, out);
    return;
  }
  alignas(64) char padded[kByteClassBlockSize] = {};
  if (size != 0) std::memcpy(padded, begin, size);
  classify_full_block<Vectors>(padded, out);
}

}  // namespace korvath::core
