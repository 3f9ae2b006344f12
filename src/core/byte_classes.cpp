// The block classifier of each path: the kernel of classify_block.h, compiled for the path.
#include "core/byte_classes.h"

#include "core/classify_block.h"
#include "core/vector_paths.h"
#include "core/vectors.h"

// GCC would otherwise gather the 32-bit halves of the masks in vector registers and shuffle them
// together, which takes more instructions than the plain shifts and ors, and would turn the
// portable path's words into vectors.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace korvath::core {

namespace {
constexpr ByteClassNeedles splat_needles() noexcept {
  ByteClassNeedles needles{};
  for (std::size_t which = 0; which < kByteClassCount; ++which)
    for (char& lane : needles.bytes[which]) lane = kByteClasses[which].byte;
  return needles;
}
}  // namespace

// Initialised at compile time, so a classification from another static initialiser sees it.
constinit ByteClassNeedles byte_class_needles = splat_needles();

namespace {

#define KORVATH_DEFINE_CLASSIFIER(name, Vectors)                                            \
  KORVATH_PATH_TARGET_##name void classify_block_##name(const char* begin, const char* end, \
                                                        ByteClasses& out) noexcept {        \
    classify_block<Vectors>(begin, end, out);                                               \
  }
KORVATH_FOR_EACH_VECTOR_PATH(KORVATH_DEFINE_CLASSIFIER)
#undef KORVATH_DEFINE_CLASSIFIER

constexpr ByteClassPath kPaths[] = {
#define KORVATH_CLASSIFIER_PATH(name, Vectors) {#name, Vectors::supported, classify_block_##name},
    KORVATH_FOR_EACH_VECTOR_PATH(KORVATH_CLASSIFIER_PATH)
#undef KORVATH_CLASSIFIER_PATH
};

}  // namespace

ClassifyBlockFn chosen_classify_block() noexcept { return chosen_path<kPaths>().function; }
std::span<const ByteClassPath> byte_class_paths() noexcept { return kPaths; }

}  // namespace korvath::core
