#include "core/byte_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "guarded_page.h"
#include "parser/message_scanner.h"
#include "vector_path_test.h"

namespace korvath::core {

namespace {

// The reference: a plain loop over the bytes, one compare per byte and class.
ByteClasses classify_naively(const char* begin, const char* end) {
  ByteClasses classes{};
  const auto size = static_cast<std::size_t>(end - begin);
  for (std::size_t i = 0; i < size && i < kByteClassBlockSize; ++i)
    for (const ByteClass& byte_class : kByteClasses)
      if (begin[i] == byte_class.byte) classes.*byte_class.mask |= std::uint64_t{1} << i;
  return classes;
}

void expect_same(const ByteClasses& got, const ByteClasses& want, const char* where) {
  EXPECT_EQ(got.quote, want.quote) << where;
  EXPECT_EQ(got.backslash, want.backslash) << where;
  EXPECT_EQ(got.newline, want.newline) << where;
  EXPECT_EQ(got.colon, want.colon) << where;
  EXPECT_EQ(got.comma, want.comma) << where;
  EXPECT_EQ(got.opening_brace, want.opening_brace) << where;
  EXPECT_EQ(got.closing_brace, want.closing_brace) << where;
}

// Mostly the seven bytes, with their neighbours (one bit away, or the same low seven bits with
// the high bit set) and zero, which the padding of short blocks uses.
std::vector<char> random_text(std::size_t size, std::mt19937& rng) {
  static constexpr char kBytes[] = {'"',    '\\',   '\n',   ':',    ',',    '{',    '}',    '#',    '[',  ';', '|',
                                    '\x0B', '\xA2', '\xDC', '\x8A', '\xBA', '\xAC', '\xFB', '\xFD', '\0', 'a'};
  std::vector<char> text(size);
  for (char& byte : text) byte = rng() % 4 == 0 ? static_cast<char>(rng() & 0xFF) : kBytes[rng() % sizeof kBytes];
  return text;
}

class ByteClassesTest : public ::testing::TestWithParam<ByteClassPath> {};

// Every start alignment and every length from empty to past one block: each bit is the byte's
// class, and no bit is set for a byte past the end of a short block.
TEST_P(ByteClassesTest, MatchesThePlainLoopAtEveryAlignmentAndLength) {
  std::mt19937 rng(7);
  for (int round = 0; round < 8; ++round) {
    const std::vector<char> text = random_text(256, rng);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (std::size_t size = 0; size <= 80; ++size) {
        const char* begin = text.data() + offset;
        ByteClasses got{};
        std::memset(&got, 0xA5, sizeof got);  // every mask must be written, not left as it was
        GetParam().function(begin, begin + size, got);
        expect_same(got, classify_naively(begin, begin + size),
                    ("offset " + std::to_string(offset) + " size " + std::to_string(size)).c_str());
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST_P(ByteClassesTest, SeesEachByteOnlyInItsOwnMask) {
  const char text[] = "\"\\\n:,{}";
  ByteClasses got{};
  GetParam().function(text, text + 7, got);
  const ByteClasses want{1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6};
  expect_same(got, want, "one of each");
}

// Blocks flush against an inaccessible page on either side: any read outside [begin, end) faults.
TEST_P(ByteClassesTest, NeverReadsOutsideTheRange) {
  const test_support::GuardedPage page;
  ASSERT_TRUE(page.ready());
  std::mt19937 rng(11);
  const std::vector<char> text = random_text(page.size(), rng);
  std::memcpy(page.begin(), text.data(), page.size());
  for (std::size_t size = 0; size <= 80; ++size) {
    ByteClasses got{};
    GetParam().function(page.end() - size, page.end(), got);
    expect_same(got, classify_naively(page.end() - size, page.end()), "at the end of the page");
    GetParam().function(page.begin(), page.begin() + size, got);
    expect_same(got, classify_naively(page.begin(), page.begin() + size), "at the start of the page");
  }
}

TEST(ByteClasses, TheScannerRunsTheFirstSupportedPath) {
  EXPECT_EQ(chosen_classify_block(), supported_paths(byte_class_paths()).front().function);
  EXPECT_STREQ(byte_class_paths().back().name, "portable");
}

// The scanner's paths are the classifier's: one list, in one order.
TEST(ByteClasses, TheScannerHasTheSamePaths) {
  const auto scan_paths = parser::MessageScanner::scan_paths();
  ASSERT_EQ(scan_paths.size(), byte_class_paths().size());
  for (std::size_t i = 0; i < scan_paths.size(); ++i) {
    EXPECT_STREQ(scan_paths[i].name, byte_class_paths()[i].name);
    EXPECT_EQ(scan_paths[i].supported(), byte_class_paths()[i].supported());
  }
}

KORVATH_EVERY_VECTOR_PATH(ByteClassesTest, byte_class_paths());

}  // namespace
}  // namespace korvath::core
