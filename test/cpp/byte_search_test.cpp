#include "util/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "guarded_page.h"

namespace korvath::util {

// Test names and failure messages show a path by its name.
void PrintTo(const ByteSearchPath& path, std::ostream* out) { *out << path.name; }

namespace {

bool always() noexcept { return true; }

// Every compiled path, and the public functions as one more: they must agree with the plain
// loops however the dispatch went.
std::vector<ByteSearchPath> paths_under_test() {
  const ByteSearchPaths paths = byte_search_paths();
  std::vector<ByteSearchPath> all(paths.begin, paths.end);
  all.push_back({"dispatch", always, find_byte, find_first_of2, find_first_of3});
  return all;
}

// The first `count` of three needles; sets with repeated bytes check that a repeat changes nothing.
struct NeedleSet {
  const char* label;
  char bytes[3];
};
constexpr NeedleSet kNeedleSets[] = {
    {"delimiters", {'"', '\\', '\n'}},
    {"high bytes", {'\x80', '\xFF', '\xC3'}},
    // Zero against the zero padding of partial loads; 0x7F and 0x01 one carry away from other bytes.
    {"zero and neighbours", {'\0', '\x7F', '\x01'}},
    {"all equal", {'a', 'a', 'a'}},
    {"first repeated", {'q', '\xE9', 'q'}},
};

const char* search(const ByteSearchPath& path, int count, const char* begin, const char* end, const char* bytes) {
  switch (count) {
    case 1: return path.find_byte(begin, end, bytes[0]);
    case 2: return path.find_first_of2(begin, end, bytes[0], bytes[1]);
    default: return path.find_first_of3(begin, end, bytes[0], bytes[1], bytes[2]);
  }
}
const char* search_naive(int count, const char* begin, const char* end, const char* bytes) {
  return search({"naive", always, naive::find_byte, naive::find_first_of2, naive::find_first_of3}, count, begin, end,
                bytes);
}

bool is_needle(char byte, int count, const char* bytes) {
  for (int i = 0; i < count; ++i)
    if (byte == bytes[i]) return true;
  return false;
}

// Random bytes from the whole 0x00-0xFF range, none of them a needle.
void fill_without_needles(char* begin, char* end, int count, const char* bytes, std::mt19937& rng) {
  for (; begin != end; ++begin) {
    char byte;
    do byte = static_cast<char>(rng() & 0xFF);
    while (is_needle(byte, count, bytes));
    *begin = byte;
  }
}

class ByteSearch : public ::testing::TestWithParam<ByteSearchPath> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
  }
};

TEST_P(ByteSearch, FindsTheNeedleAtEveryPositionOfEveryLengthAndAlignment) {
  constexpr std::size_t kMaxLength = 300;
  constexpr std::size_t kAlignments = 64;
  std::mt19937 rng(7);
  alignas(64) static char buffer[kAlignments + kMaxLength];
  for (const NeedleSet& set : kNeedleSets) {
    for (int count = 1; count <= 3; ++count) {
      SCOPED_TRACE(::testing::Message() << set.label << ", " << count << " needle(s)");
      fill_without_needles(buffer, std::end(buffer), count, set.bytes, rng);
      for (std::size_t alignment = 0; alignment < kAlignments; ++alignment) {
        for (std::size_t length = 0; length <= kMaxLength; ++length) {
          char* const begin = buffer + alignment;
          char* const end = begin + length;
          ASSERT_EQ(search(GetParam(), count, begin, end, set.bytes), end)
              << "no needle, length " << length << ", alignment " << alignment;
          for (std::size_t at = 0; at < length; ++at) {
            // A second needle in the last byte must not win over the first.
            const char saved_at = begin[at];
            const char saved_last = end[-1];
            begin[at] = set.bytes[at % count];
            end[-1] = set.bytes[(at + 1) % count];
            const char* const found = search(GetParam(), count, begin, end, set.bytes);
            begin[at] = saved_at;
            end[-1] = saved_last;
            ASSERT_EQ(found - begin, static_cast<std::ptrdiff_t>(at))
                << "length " << length << ", alignment " << alignment;
          }
        }
      }
    }
  }
}

TEST_P(ByteSearch, AgreesWithThePlainLoopOnRandomHaystacks) {
  std::mt19937 rng(11);
  std::vector<char> haystack(5000);
  // From crowded to sparse, so that hits land in every branch of the unrolled loop.
  for (unsigned density : {2u, 16u, 97u, 1000u, 5000u}) {
    for (int round = 0; round < 400; ++round) {
      const NeedleSet& set = kNeedleSets[rng() % std::size(kNeedleSets)];
      const int count = 1 + static_cast<int>(rng() % 3);
      for (char& byte : haystack)
        byte = rng() % density == 0 ? set.bytes[rng() % count] : static_cast<char>(rng() & 0xFF);
      const std::size_t from = rng() % haystack.size();
      const std::size_t to = from + rng() % (haystack.size() - from + 1);
      const char* const begin = haystack.data() + from;
      const char* const end = haystack.data() + to;
      ASSERT_EQ(search(GetParam(), count, begin, end, set.bytes), search_naive(count, begin, end, set.bytes))
          << set.label << ", " << count << " needle(s), range [" << from << ", " << to << "), density 1/" << density;
    }
  }
}

// Ranges flush against an inaccessible page on either side: any read outside them faults.
TEST_P(ByteSearch, NeverReadsOutsideTheRange) {
  const test_support::GuardedPage page;
  ASSERT_TRUE(page.ready());
  const char needles[3] = {'"', '\\', '\n'};
  std::memset(page.begin(), 'x', page.size());
  for (std::size_t length = 0; length <= 520; ++length) {
    for (int count = 1; count <= 3; ++count) {
      const char* const at_end = page.end() - length;
      EXPECT_EQ(search(GetParam(), count, at_end, page.end(), needles), page.end()) << "length " << length;
      EXPECT_EQ(search(GetParam(), count, page.begin(), page.begin() + length, needles), page.begin() + length)
          << "length " << length;
    }
  }
}

std::string name_of_path(const ::testing::TestParamInfo<ByteSearchPath>& path) { return path.param.name; }
INSTANTIATE_TEST_SUITE_P(EveryPath, ByteSearch, ::testing::ValuesIn(paths_under_test()), name_of_path);

TEST(ByteSearchDispatch, ChoosesTheWidestPathTheCpuSupports) {
  const ByteSearchPaths paths = byte_search_paths();
  ASSERT_NE(paths.begin, paths.end);
  EXPECT_STREQ(paths.end[-1].name, "scalar");
  const ByteSearchPath* widest = paths.begin;
  while (!widest->supported()) ++widest;
  EXPECT_STREQ(byte_search_path(), widest->name);
}

}  // namespace
}  // namespace korvath::util
