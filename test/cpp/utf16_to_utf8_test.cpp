#include "core/utf16_to_utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "guarded_page.h"
#include "vector_path_test.h"

namespace korvath::core {

namespace {

std::string encode(const Utf16ToUtf8Path& path, const std::u16string& units) {
  std::string out(3 * units.size() + 2, '\0');
  out.resize(path.function(units.data(), units.size(), out.data()));
  return out;
}

std::string encode_naive(const std::u16string& units) {
  std::string out(3 * units.size() + 2, '\0');
  out.resize(naive::utf16_to_utf8(units.data(), units.size(), out.data()));
  return out;
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 15];
    text += ' ';
  }
  return text;
}

// Random units, drawn by weight from: ASCII, two bytes, three bytes, high surrogate, low
// surrogate, a whole pair. Each class's range includes its boundaries.
std::u16string random_units(std::mt19937& rng, std::size_t size, const std::vector<unsigned>& weights) {
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::u16string units;
  while (units.size() < size) {
    auto in = [&](unsigned low, unsigned high) { return static_cast<char16_t>(low + rng() % (high - low + 1)); };
    switch (pick(rng)) {
      case 0:
        units += in(0x00, 0x7F);
        break;
      case 1:
        units += in(0x80, 0x7FF);
        break;
      case 2:
        units += rng() % 2 ? in(0x800, 0xD7FF) : in(0xE000, 0xFFFF);
        break;
      case 3:
        units += in(0xD800, 0xDBFF);
        break;
      case 4:
        units += in(0xDC00, 0xDFFF);
        break;
      default:
        units += in(0xD800, 0xDBFF);
        units += in(0xDC00, 0xDFFF);
        break;
    }
  }
  units.resize(size);
  return units;
}

// Mixes to draw from: surrogate-free ones reach the shuffled blocks, the others the unit by
// unit fallback between them.
const std::vector<std::vector<unsigned>> kMixes = {
    {1, 1, 1, 0, 0, 0},   // every width, no surrogate
    {6, 0, 3, 0, 0, 0},   // ASCII and kana/kanji, as a Japanese catalogue
    {0, 0, 1, 0, 0, 0},   // three bytes only
    {1, 3, 0, 0, 0, 0},   // Cyrillic or accented Latin with ASCII
    {20, 2, 2, 0, 0, 1},  // mostly ASCII, a few emoji
    {2, 1, 2, 1, 1, 2},   // lone surrogates of both kinds among the rest
};

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16ToUtf8Path> {};

struct Case {
  const char* label;
  std::u16string units;
  std::string bytes;
};

// Each case stands after every prefix of 0 to 40 mixed-width units (so at every position in
// a block of 8 or 16, after blocks of each kind) and is followed by nothing, by 5 units, and
// by 40, so that it falls in a shuffled block, in the tail, and at the very end.
TEST_P(Utf16ToUtf8, LiteralCasesAtEveryPosition) {
  const std::vector<Case> cases = {
      {"empty", u"", ""},
      {"ASCII", u"key: 7", "key: 7"},
      {"NUL and DEL", std::u16string(u"\0\x7F", 2), std::string("\0\x7F", 2)},
      {"first two-byte", u"\u0080", "\xC2\x80"},
      {"last two-byte", u"\u07FF", "\xDF\xBF"},
      {"first three-byte", u"\u0800", "\xE0\xA0\x80"},
      {"last below surrogates", u"\uD7FF", "\xED\x9F\xBF"},
      {"first above surrogates", u"\uE000", "\xEE\x80\x80"},
      {"last unit", u"\uFFFF", "\xEF\xBF\xBF"},
      {"kana between ASCII", u"a\u30D5b",
       "a\xE3\x83\x95"
       "b"},
      {"Cyrillic", u"\u041F\u0440\u0438", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"first pair", u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {"last pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {"emoji", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high",
       u"\xD83D"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      {"lone low", u"\xDE00", "\xEF\xBF\xBD"},
      {"low then high", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high high low", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      // With nothing after it, the pair is cut by the end of the text.
      {"high at the end", u"\xDBFF", "\xEF\xBF\xBD"},
  };
  // The filler holds all three widths and no surrogate, so it pairs with nothing.
  std::u16string filler;
  for (int k = 0; k < 40; ++k) filler += u"a\u00E9\u65E5bc"[k % 5];
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= 40; ++before) {
      for (const std::size_t after : {0, 5, 40}) {
        const std::u16string prefix = filler.substr(0, before);
        const std::u16string suffix = filler.substr(0, after);
        const std::string expected = encode_naive(prefix) + c.bytes + encode_naive(suffix);
        const std::string got = encode(GetParam(), prefix + c.units + suffix);
        ASSERT_EQ(hex(got), hex(expected)) << c.label << " after " << before << " units, " << after << " after it";
      }
    }
  }
}

TEST_P(Utf16ToUtf8, RandomMixesMatchThePlainLoop) {
  std::mt19937 rng(7);
  for (const auto& mix : kMixes) {
    for (int round = 0; round < 300; ++round) {
      const std::size_t size = rng() % 200;
      const std::u16string units = random_units(rng, size, mix);
      ASSERT_EQ(hex(encode(GetParam(), units)), hex(encode_naive(units)))
          << "round " << round << ", " << size << " units";
    }
  }
}

// Input that ends where a faulting page starts and output whose room, 3 * size + 2 bytes,
// does too: a read past the units or a store past the room faults. Three-byte units fill the
// room the most.
TEST_P(Utf16ToUtf8, StaysWithinInputAndRoom) {
  test_support::GuardedPage input_page;
  test_support::GuardedPage output_page;
  ASSERT_TRUE(input_page.ready() && output_page.ready());
  std::mt19937 rng(11);
  for (const auto& mix : kMixes) {
    for (std::size_t size = 0; size <= 100; ++size) {
      const std::u16string units = random_units(rng, size, mix);
      auto* in = reinterpret_cast<char16_t*>(input_page.end()) - size;
      std::memcpy(in, units.data(), size * sizeof(char16_t));
      char* out = output_page.end() - (3 * size + 2);
      const std::size_t written = GetParam().function(in, size, out);
      ASSERT_EQ(hex(std::string(out, written)), hex(encode_naive(units))) << size << " units";
    }
  }
}

// As convert_through_utf16 does it: the units at an even offset of at least size + 3 in the
// block whose start receives the output, the block ending at a faulting page.
TEST_P(Utf16ToUtf8, EncodesInPlace) {
  test_support::GuardedPage page;
  ASSERT_TRUE(page.ready());
  std::mt19937 rng(13);
  // Three-byte units after ASCII bring the output nearest to the units still unread.
  std::vector<std::vector<unsigned>> mixes = kMixes;
  mixes.push_back({1, 0, 30, 0, 0, 0});
  for (const auto& mix : mixes) {
    for (std::size_t size = 0; size <= 300; ++size) {
      const std::u16string units = random_units(rng, size, mix);
      const std::size_t offset = (size + 4) & ~std::size_t{1};
      char* block = page.end() - (offset + (size + 1) * sizeof(char16_t));
      auto* in = reinterpret_cast<char16_t*>(block + offset);
      std::memcpy(in, units.data(), size * sizeof(char16_t));
      const std::size_t written = GetParam().function(in, size, block);
      ASSERT_EQ(hex(std::string(block, written)), hex(encode_naive(units))) << size << " units";
    }
  }
}

// The public function (however the choice went) and the plain loop, which the literal cases
// check too, run beside the table's paths.
KORVATH_EVERY_VECTOR_PATH(Utf16ToUtf8, utf16_to_utf8_paths(),
                          {{"dispatch", always_supported, utf16_to_utf8},
                           {"naive", always_supported, naive::utf16_to_utf8}});

}  // namespace
}  // namespace korvath::core
