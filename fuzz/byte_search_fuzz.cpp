// Fuzzing of the byte search and the block classification: every path that the CPU runs, and
// the dispatched functions, must answer exactly what a plain loop answers (for the search, with
// needles taken from the input), over ranges that start and end anywhere near the input's edges
// and at every alignment. Each range ends where
// its allocation ends and starts after a poisoned pad, so that AddressSanitizer sees any read
// outside it.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "fuzz_check.h"
#include "util/byte_classes.h"
#include "util/byte_search.h"

namespace {

using korvath::fuzz::check_eq;
namespace util = korvath::util;

constexpr std::size_t kAlignment = 64;  // past the widest vector, so every misalignment occurs

std::uint64_t plain_search(const char* begin, const char* end, const char* needles, std::size_t count) {
  for (const char* p = begin; p != end; ++p)
    for (std::size_t k = 0; k < count; ++k)
      if (*p == needles[k]) return static_cast<std::uint64_t>(p - begin);
  return static_cast<std::uint64_t>(end - begin);
}

using Find1 = const char* (*)(const char*, const char*, char) noexcept;
using Find2 = const char* (*)(const char*, const char*, char, char) noexcept;
using Find3 = const char* (*)(const char*, const char*, char, char, char) noexcept;

void check_functions(const char* path, Find1 find1, Find2 find2, Find3 find3, const char* begin, const char* end,
                     const char* n, const std::uint64_t (&want)[3]) {
  const auto offset = [begin](const char* hit) { return static_cast<std::uint64_t>(hit - begin); };
  const std::uint64_t got[3] = {offset(find1(begin, end, n[0])), offset(find2(begin, end, n[0], n[1])),
                                offset(find3(begin, end, n[0], n[1], n[2]))};
  for (std::size_t k = 0; k < 3; ++k) {
    if (got[k] == want[k]) continue;
    std::fprintf(stderr, "  path %s, %zu needle(s), range of %zu bytes at alignment %zu\n", path, k + 1,
                 static_cast<std::size_t>(end - begin), static_cast<std::size_t>(
                     reinterpret_cast<std::uintptr_t>(begin) % kAlignment));
    check_eq(got[k], want[k], "byte search differs from a plain loop");
  }
}

// The seven delimiter masks of the first block of [begin, end), bit by bit.
util::ByteClasses plain_classes(const char* begin, const char* end) {
  util::ByteClasses classes{};
  const std::size_t size = static_cast<std::size_t>(end - begin);
  for (std::size_t i = 0; i < size && i < util::kByteClassBlockSize; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (begin[i]) {
      case '"': classes.quote |= bit; break;
      case '\\': classes.backslash |= bit; break;
      case '\n': classes.newline |= bit; break;
      case ':': classes.colon |= bit; break;
      case ',': classes.comma |= bit; break;
      case '{': classes.opening_brace |= bit; break;
      case '}': classes.closing_brace |= bit; break;
      default: break;
    }
  }
  return classes;
}

void check_classes(const char* path, util::ClassifyBlockFn classify, const char* begin, const char* end,
                   const util::ByteClasses& want) {
  // Start from set bits, so that a mask the path forgets to write shows.
  util::ByteClasses got;
  std::memset(&got, 0xFF, sizeof got);
  classify(begin, end, got);
  const std::uint64_t got_masks[7] = {got.quote, got.backslash, got.newline, got.colon, got.comma,
                                      got.opening_brace, got.closing_brace};
  const std::uint64_t want_masks[7] = {want.quote, want.backslash, want.newline, want.colon, want.comma,
                                       want.opening_brace, want.closing_brace};
  static constexpr const char* kNames[7] = {"quote", "backslash", "newline", "colon", "comma", "opening brace",
                                            "closing brace"};
  for (std::size_t k = 0; k < 7; ++k) {
    if (got_masks[k] == want_masks[k]) continue;
    std::fprintf(stderr, "  classification path %s, %s mask, block of %zu bytes at alignment %zu\n", path, kNames[k],
                 static_cast<std::size_t>(end - begin),
                 static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(begin) % kAlignment));
    check_eq(got_masks[k], want_masks[k], "block classification differs from a plain loop");
  }
}

void check_range(const char* bytes, std::size_t size, std::size_t pad, const char* needles) {
  char* const block = static_cast<char*>(::operator new(pad + size + 1, std::align_val_t{kAlignment}));
  char* const begin = block + pad;
  const char* const end = begin + size;
  if (size != 0) std::memcpy(begin, bytes, size);
  // The byte after the range is allocated but poisoned too, so that the check stays exact
  // even when the allocator rounds the block up.
  ASAN_POISON_MEMORY_REGION(block, pad);
  ASAN_POISON_MEMORY_REGION(begin + size, 1);

  const std::uint64_t want[3] = {plain_search(begin, end, needles, 1), plain_search(begin, end, needles, 2),
                                 plain_search(begin, end, needles, 3)};
  const util::ByteSearchPaths paths = util::byte_search_paths();
  for (const util::ByteSearchPath* p = paths.begin; p != paths.end; ++p) {
    if (!p->supported()) continue;
    check_functions(p->name, p->find_byte, p->find_first_of2, p->find_first_of3, begin, end, needles, want);
  }
  check_functions("dispatched", util::find_byte, util::find_first_of2, util::find_first_of3, begin, end, needles,
                  want);
  check_functions("naive", util::naive::find_byte, util::naive::find_first_of2, util::naive::find_first_of3, begin,
                  end, needles, want);

  const util::ByteClasses classes = plain_classes(begin, end);
  const util::ByteClassPaths class_paths = util::byte_class_paths();
  for (const util::ByteClassPath* p = class_paths.begin; p != class_paths.end; ++p) {
    if (!p->supported()) continue;
    check_classes(p->name, p->classify_block, begin, end, classes);
  }
  check_classes("dispatched", util::classify_block, begin, end, classes);
  check_classes("chosen", util::chosen_classify_block(), begin, end, classes);
  check_classes("naive", util::naive::classify_block, begin, end, classes);

  ASAN_UNPOISON_MEMORY_REGION(block, pad + size + 1);
  ::operator delete(block, std::align_val_t{kAlignment});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  // The first three bytes are the needles, the rest is the haystack.
  const char* const needles = reinterpret_cast<const char*>(data);
  const char* const haystack = needles + 3;
  const std::size_t length = size - 3;
  for (std::size_t start = 0; start <= length && start < kAlignment; ++start)
    check_range(haystack + start, length - start, start, needles);
  for (std::size_t cut = 1; cut <= length && cut < kAlignment; ++cut)
    check_range(haystack, length - cut, (cut * 7) % kAlignment, needles);
  return 0;
}
