// Escape decoding and the entry builder (build_record), over the shared escape table.
#include "core/unescape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/message_record.h"
#include "data/escape_cases.h"

namespace korvath::core {
namespace {

using std::nullopt;

struct ValueCase {
  const char* name;
  std::string raw;
  bool has_backslash;
  std::optional<std::string> decoded;  // nullopt: the builder answers no entry
};

// Raw value bytes as the scanner cuts them, and what the entry builder makes of them: the
// shared escape table with the flag set, and values whose flag is clear, which are never decoded.
std::vector<ValueCase> value_cases() {
  std::vector<ValueCase> cases = {
      {"plain value, no flag", "plain", false, "plain"},
      {"no flag means no decoding", "a\\nb", false, "a\\nb"},
      {"empty, no flag", "", false, ""},
  };
  for (const test_data::EscapeCase& c : test_data::kEscapeCases) cases.push_back({c.name, c.raw, true, c.decoded});
  return cases;
}

// A record that build_record makes, in a block of its own that goes with it; null when the
// builder made none.
struct Record {
  OwnedMessageBlock block;
  MessageRecord* record;
  MessageRecord* operator->() const noexcept { return record; }
  bool operator==(std::nullptr_t) const noexcept { return record == nullptr; }
};
Record build_one(std::string_view key, std::string_view raw, bool has_backslash, std::uint64_t line,
                 std::uint64_t col) {
  OwnedMessageBlock block(MessageBlock::try_create());
  const bool built = build_record(*block, key, raw, has_backslash, line, col) == BuildFailure::none;
  MessageRecord* record = built ? &(*block)[0] : nullptr;
  return Record{std::move(block), record};
}

TEST(UnescapeValue, BuilderDecodesEveryRowOfTheTable) {
  for (const ValueCase& c : value_cases()) {
    SCOPED_TRACE(c.name);
    const Record record = build_one("k", c.raw, c.has_backslash, 1, 1);
    if (!c.decoded) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value.view(), *c.decoded);
    EXPECT_EQ(record->key.view(), "k");
    // Both texts live in the record's own block.
    EXPECT_FALSE(record->key.own_block);
    EXPECT_FALSE(record->value.own_block);
    EXPECT_NE(record->value.bytes, c.raw.data());
  }
}

// Decoding into a caller's block gives what the builder gives, within the text's own size:
// the block here is exactly that large, so AddressSanitizer sees a write past it.
TEST(UnescapeValue, DecodingIntoABlockMatchesEveryRow) {
  for (const ValueCase& c : value_cases()) {
    if (!c.has_backslash) continue;
    SCOPED_TRACE(c.name);
    const std::unique_ptr<char[]> block(new char[c.raw.size() + 1]);
    const std::optional<std::size_t> written = unescape_into(c.raw, block.get());
    ASSERT_EQ(written.has_value(), c.decoded.has_value());
    if (written) {
      EXPECT_EQ(std::string_view(block.get(), *written), *c.decoded);
    }
  }
  std::string raw;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    raw += "text \\u00e9\\uD83D\\uDE00\\\\\\n";
    expected += "text \xC3\xA9\xF0\x9F\x98\x80\\\n";
  }
  const std::unique_ptr<char[]> block(new char[raw.size()]);
  const std::optional<std::size_t> written = unescape_into(raw, block.get());
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(std::string_view(block.get(), *written), expected);
}

// Many escapes among long literal runs, and the search over ranges far longer than one vector.
TEST(UnescapeValue, LongValueWithManyEscapes) {
  std::string raw(100, 'x');
  std::string expected = raw;
  for (int i = 0; i < 500; ++i) {
    raw += "run of literal text\\n\\u00e9\\uD83D\\uDE00\\\\";
    expected += "run of literal text\n\xC3\xA9\xF0\x9F\x98\x80\\";
  }
  raw += std::string(300, 'y');
  expected += std::string(300, 'y');
  const Record record = build_one("k", raw, true, 1, 1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->value.view(), expected);
}

struct EscapeCase {
  const char* after_backslash;
  std::optional<std::pair<char32_t, std::size_t>> decoded;  // code point and bytes taken
};

TEST(UnescapeEscape, CodePointAndBytesTaken) {
  const EscapeCase cases[] = {
      {"n", std::pair{U'\n', 1}},
      {"nxyz", std::pair{U'\n', 1}},
      {"\"", std::pair{U'"', 1}},
      {"\n", std::pair{U'\n', 1}},
      {"\xC3\xA9rest", std::pair{U'\u00E9', 2}},
      {"\xE2\x82\xAC", std::pair{U'\u20AC', 3}},
      {"\xF0\x9F\x98\x80z", std::pair{U'\U0001F600', 4}},
      {"u0041\\u0042", std::pair{U'A', 5}},
      {"u+041", std::pair{U'A', 5}},
      {"uD83D\\uDE00tail", std::pair{U'\U0001F600', 11}},
      {"u12", nullopt},
      // Bytes that are not UTF-8 lie outside the contract; they are refused, never over-read.
      {"", nullopt},
      {"\x80", nullopt},
      {"\xC3", nullopt},
      {"\xE2\x82", nullopt},
      {"\xC0\x80", nullopt},
      {"\xED\xA0\x80", nullopt},
      {"\xF4\x90\x80\x80", nullopt},
      {"\xFF", nullopt},
  };
  for (const EscapeCase& c : cases) {
    const std::string_view text = c.after_backslash;
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    // Copy into a block of exactly the text's size, so an over-read shows under AddressSanitizer.
    const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    std::optional<Escape> escape = decode_escape(std::string_view(exact.get(), text.size()));
    ASSERT_EQ(escape.has_value(), c.decoded.has_value());
    if (!escape) continue;
    EXPECT_EQ(static_cast<std::uint32_t>(escape->code_point), static_cast<std::uint32_t>(c.decoded->first));
    EXPECT_EQ(escape->length, c.decoded->second);
  }
}

TEST(EntryBuilder, KeyIsNeverDecoded) {
  for (bool has_backslash : {false, true}) {
    const Record record = build_one("a\\nb\\u0041\\", "v\\t", has_backslash, 1, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->key.view(), "a\\nb\\u0041\\");
  }
}

TEST(EntryBuilder, LineAndColKeepTheirLow32Bits) {
  const struct {
    std::uint64_t line, col;
    std::uint32_t want_line, want_col;
  } cases[] = {
      {1, 0, 1, 0},
      {0xFFFF'FFFFull, 0xFFFF'FFFFull, 0xFFFF'FFFFu, 0xFFFF'FFFFu},
      {0x1'0000'0000ull, 0x1'0000'0007ull, 0, 7},
      {0xABCD'0000'0042ull, 0xFFFF'FFFF'FFFF'FFFFull, 0x42, 0xFFFF'FFFFu},
  };
  for (const auto& c : cases) {
    const Record record = build_one("k", "v", false, c.line, c.col);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->line, c.want_line) << c.line;
    EXPECT_EQ(record->col, c.want_col) << c.col;
  }
}

}  // namespace
}  // namespace korvath::core
