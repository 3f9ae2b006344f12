#include "parser/message_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_record.h"
#include "vector_path_test.h"

namespace korvath::parser {
namespace {

using namespace std::literals;

// The text in a heap block of exactly its size, so that AddressSanitizer reports any read past
// its end (a std::string would hide one behind its terminator and spare capacity).
class ExactText {
 public:
  explicit ExactText(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
  }
  [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// One entry as a test expects it; owns its bytes so that it outlives the scanned text.
struct Entry {
  std::string key;
  std::string raw_value;
  bool has_backslash;
  std::uint64_t line;
  std::uint64_t col;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << testing::PrintToString(entry.key) << " -> " << testing::PrintToString(entry.raw_value)
             << (entry.has_backslash ? " (backslash)" : "") << " at " << entry.line << ":" << entry.col;
}

// The next entry of the walk, one at a time, so that the state after each can be checked.
std::optional<RawEntry> next_one(MessageScanner& scanner) {
  RawEntry entry{};
  if (scanner.next_raw_entries(&entry, 1) == 0) return std::nullopt;
  return entry;
}

// Every entry of one walk taken one at a time, checking on the way what holds for any text:
// pos only moves forward and stays inside the text, every view lies inside the text, and
// once the walk has answered its end it stays finished.
// `path` names the scan path to run; empty for the one the CPU chooses.
std::vector<Entry> scan_raw(std::string_view source, std::string_view path = {}) {
  const ExactText text(source);
  const std::string_view view = text.view();
  MessageScanner scanner = path.empty() ? MessageScanner(view) : MessageScanner(view, path);
  std::vector<Entry> entries;
  std::uint64_t last_pos = scanner.pos();
  const auto inside = [&](std::string_view part) {
    return part.data() >= view.data() && part.data() + part.size() <= view.data() + view.size();
  };
  for (;;) {
    const std::optional<RawEntry> raw = next_one(scanner);
    EXPECT_GE(scanner.pos(), last_pos);
    EXPECT_LE(scanner.pos(), view.size());
    last_pos = scanner.pos();
    if (!raw) break;
    EXPECT_FALSE(scanner.finished());
    EXPECT_TRUE(inside(raw->key) && inside(raw->raw_value));
    entries.push_back({std::string(raw->key), std::string(raw->raw_value), raw->has_backslash, raw->line, raw->col});
  }
  EXPECT_TRUE(scanner.finished());
  EXPECT_FALSE(next_one(scanner).has_value());
  EXPECT_EQ(scanner.pos(), last_pos);
  return entries;
}

struct ScanCase {
  std::string_view text;
  std::vector<Entry> entries;
};

// How the walk reads well-formed catalogues, and where it ends (or what it takes) on others.
const std::vector<ScanCase>& scan_cases() {
  static const std::vector<ScanCase> cases = {
      // No opening brace, or nothing inside it.
      {""sv, {}},
      {"hello"sv, {}},
      {"\"a\": \"b\""sv, {}},
      {"{"sv, {}},
      {"{}"sv, {}},
      {"{ }"sv, {}},
      // Columns: bytes from the line's first byte to the value's first byte.
      {"{\"a\": \"b\"}"sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\":\"b\"}"sv, {{"a", "b", false, 1, 6}}},
      {"{ \"a\" : \"b\" }"sv, {{"a", "b", false, 1, 9}}},
      {"{\n  \"a\": \"b\",\n  \"c\": \"d\"\n}\n"sv, {{"a", "b", false, 2, 8}, {"c", "d", false, 3, 8}}},
      {"{\r\n  \"a\": \"b\",\r\n  \"c\": \"d\"\r\n}\r\n"sv, {{"a", "b", false, 2, 8}, {"c", "d", false, 3, 8}}},
      {"\n\n{\"a\": \"b\"}"sv, {{"a", "b", false, 3, 7}}},
      {"\xEF\xBB\xBF{\"a\": \"b\"}"sv, {{"a", "b", false, 1, 10}}},
      {"{\"é\": \"ü\", \"k\": \"x\"}"sv, {{"é", "ü", false, 1, 8}, {"k", "x", false, 1, 19}}},
      // Newlines are counted by every search but the value's: before the colon, after it,
      // inside a key, after a value.
      {"{\"a\"\n: \"b\"}"sv, {{"a", "b", false, 2, 3}}},
      {"{\"a\":\n  \"b\"}"sv, {{"a", "b", false, 2, 3}}},
      {"{\"a\nb\": \"x\", \"c\": \"d\"}"sv, {{"a\nb", "x", false, 2, 5}, {"c", "d", false, 2, 15}}},
      {"{\"a\": \"b\"\n, \"c\": \"d\"}"sv, {{"a", "b", false, 1, 7}, {"c", "d", false, 2, 8}}},
      {"{\"a\": \"x\ny\", \"b\": \"z\"}"sv, {{"a", "x\ny", false, 1, 7}, {"b", "z", false, 1, 19}}},
      // Backslash parity: a quote closes the value after an even run of backslashes.
      {"{\"a\": \"say \\\"hi\\\"\"}"sv, {{"a", "say \\\"hi\\\"", true, 1, 7}}},
      {"{\"a\": \"x\\\\\", \"b\": \"y\"}"sv, {{"a", "x\\\\", true, 1, 7}, {"b", "y", false, 1, 19}}},
      {"{\"a\": \"x\\\\\\\"y\", \"b\": \"z\"}"sv, {{"a", "x\\\\\\\"y", true, 1, 7}, {"b", "z", false, 1, 22}}},
      {"{\"a\": \"\\n😀\", \"b\": \"x\"}"sv, {{"a", "\\n😀", true, 1, 7}, {"b", "x", false, 1, 22}}},
      // Keys are cut verbatim, up to the first quote after an even run of backslashes, and
      // a closing brace or a newline in them is text.
      {"{\"a\\\"b\": \"x\"}"sv, {{"a\\\"b", "x", false, 1, 10}}},
      {"{\"a\\\\\": \"x\", \"b\": \"y\"}"sv, {{"a\\\\", "x", false, 1, 9}, {"b", "y", false, 1, 19}}},
      {"{\"say \\\"hi\\\"\": \"x\", \"z}\": \"y\", \"w\": \"v\"}"sv,
       {{"say \\\"hi\\\"", "x", false, 1, 16}, {"z}", "y", false, 1, 27}, {"w", "v", false, 1, 37}}},
      {"{\"a\\\\\\\"b\": \"x\"}"sv, {{"a\\\\\\\"b", "x", false, 1, 12}}},
      {"{\"a\\\nb\": \"x\", \"c\": \"d\"}"sv, {{"a\\\nb", "x", false, 2, 5}, {"c", "d", false, 2, 15}}},
      {"{\"a\\\"}"sv, {}},
      {"{\"a\\u0041\": \"x\"}"sv, {{"a\\u0041", "x", false, 1, 13}}},
      {"{\"\": \"x\", \"a\": \"\"}"sv, {{"", "x", false, 1, 6}, {"a", "", false, 1, 16}}},
      {"{\"a\": \"1\", \"a\": \"2\"}"sv, {{"a", "1", false, 1, 7}, {"a", "2", false, 1, 17}}},
      {"{\"a:b\": \"x\"}"sv, {{"a:b", "x", false, 1, 9}}},
      // A closing brace ends the walk while an opening quote is looked for, but not inside a
      // key or a value.
      {"{\"a}b\": \"x\"}"sv, {{"a}b", "x", false, 1, 9}}},
      {"{\"a\": \"x}y\", \"b\": \"z\"}"sv, {{"a", "x}y", false, 1, 7}, {"b", "z", false, 1, 19}}},
      // Separators: trailing commas, a missing end, stray tokens between value and separator.
      {"{\"a\": \"b\",}"sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\", }"sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\","sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\""sv, {}},
      {"{\"a\": \"b\", \"c\": \"d\""sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\" \"c\": \"d\"}"sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\"\n\"c\": \"d\"\n}"sv, {{"a", "b", false, 1, 7}}},
      {"{\"a\": \"b\" \"x\", \"c\": \"d\"}"sv, {{"a", "b", false, 1, 7}, {"c", "d", false, 1, 21}}},
      {"{\"a\": \"b\"} {\"c\": \"d\"}"sv, {{"a", "b", false, 1, 7}}},
      {"[{\"a\": \"b\"}, {\"c\": \"d\"}]"sv, {{"a", "b", false, 1, 8}}},
      // Values that are not strings: the next quoted string is taken instead.
      {"{\"a\": 1}"sv, {}},
      {"{\"a\": 1, \"b\": \"x\"}"sv, {{"a", "b", false, 1, 10}}},
      {"{\"x\": \"y\", \"a\": true}"sv, {{"x", "y", false, 1, 7}}},
      {"{\"a\": true, \"b\": false, \"c\": null}"sv, {{"a", "b", false, 1, 13}}},
      {"{\"a\": {\"b\": \"c\"}, \"d\": \"e\"}"sv, {{"a", "b", false, 1, 8}}},
      {"{\"a\": [\"x\", \"y\"], \"b\": \"z\"}"sv, {{"a", "x", false, 1, 8}, {"y", "z", false, 1, 24}}},
      {"{\"a\" \"b\", \"c\": \"d\"}"sv, {{"a", "d", false, 1, 16}}},
      // Texts that end inside an entry.
      {"{\"a\": }"sv, {}},
      {"{\"a\": \"b"sv, {}},
      {"{\"a\": \"b\\"sv, {}},
      {"{\"a\": \"b\\\""sv, {}},
      {"{\"a"sv, {}},
      {"{\"a\\"sv, {}},
      {"{\"x\": \"y\", \"a\": \"b"sv, {{"x", "y", false, 1, 7}}},
      // The text ends inside an escaped value, after a character of several bytes. (Bytes that
      // are not UTF-8 never reach the scanner: the entry points refuse them first.)
      {"{\"a\": \"\\\xC3\xA9"sv, {}},
      {"{\"a\": \"\\\xE2\x82\xAC\\"sv, {}},
      // The escape walk ends the whole walk at a raw newline.
      {"{\"a\": \"\\tx\ny\", \"b\": \"z\"}"sv, {}},
      {"{\"x\": \"y\", \"a\": \"\\\\\n\", \"b\": \"z\"}"sv, {{"x", "y", false, 1, 7}}},
  };
  return cases;
}

// The scan paths this CPU can run; each is held to the same expectations.
std::vector<std::string_view> supported_scan_paths() {
  std::vector<std::string_view> names;
  for (const MessageScanner::ScanPath& path : core::supported_paths(MessageScanner::scan_paths()))
    names.emplace_back(path.name);
  return names;
}

TEST(MessageScanner, RawEntriesOfEachText) {
  for (const std::string_view path : supported_scan_paths()) {
    SCOPED_TRACE(path);
    for (const ScanCase& scan_case : scan_cases()) {
      SCOPED_TRACE(testing::PrintToString(std::string(scan_case.text)));
      EXPECT_EQ(scan_raw(scan_case.text, path), scan_case.entries);
    }
  }
}

TEST(MessageScanner, ChoosesTheFirstSupportedPath) {
  EXPECT_EQ(std::string_view(MessageScanner::chosen_scan_path()), supported_scan_paths().front());
  EXPECT_EQ(std::string_view(MessageScanner::scan_paths().back().name), "portable");
}

// Padding before the first brace moves every entry predictably: newlines shift lines, spaces
// (after a byte-order mark or not) shift the columns of line 1. Each padding length puts the
// whole text at another alignment, so every head and tail branch of the vector search runs.
TEST(MessageScanner, PaddingBeforeTheTextShiftsLinesAndColumns) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  for (const ScanCase& scan_case : scan_cases()) {
    for (std::uint64_t padding = 0; padding <= 67; ++padding) {
      SCOPED_TRACE(testing::PrintToString(std::string(scan_case.text)) + " padded by " + std::to_string(padding));
      std::vector<Entry> after_newlines = scan_case.entries;
      std::vector<Entry> after_spaces = scan_case.entries;
      std::vector<Entry> after_mark = scan_case.entries;
      for (std::size_t i = 0; i < scan_case.entries.size(); ++i) {
        after_newlines[i].line += padding;
        if (scan_case.entries[i].line == 1) {
          after_spaces[i].col += padding;
          after_mark[i].col += kByteOrderMark.size() + padding;
        }
      }
      const std::string text(scan_case.text);
      for (const std::string_view path : supported_scan_paths()) {
        SCOPED_TRACE(path);
        EXPECT_EQ(scan_raw(std::string(padding, '\n') + text, path), after_newlines);
        EXPECT_EQ(scan_raw(std::string(padding, ' ') + text, path), after_spaces);
        EXPECT_EQ(scan_raw(std::string(kByteOrderMark) + std::string(padding, ' ') + text, path), after_mark);
      }
    }
  }
}

TEST(MessageScanner, StartsJustAfterTheFirstOpeningBrace) {
  struct Start {
    std::string_view text;
    std::uint64_t pos, line_no, line_start;
    bool finished;
  };
  const Start starts[] = {
      {""sv, 0, 1, 0, true},
      {"{"sv, 1, 1, 0, false},
      {"x\n\r\n  {\n{"sv, 7, 3, 4, false},
      {"no brace\nat all"sv, 0, 2, 9, true},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(testing::PrintToString(std::string(start.text)));
    const ExactText text(start.text);
    const MessageScanner scanner(text.view());
    EXPECT_EQ(scanner.pos(), start.pos);
    EXPECT_EQ(scanner.line_no(), start.line_no);
    EXPECT_EQ(scanner.line_start(), start.line_start);
    EXPECT_EQ(scanner.finished(), start.finished);
  }
}

// A catalogue generated together with what the walk must find in it.
struct GeneratedEntry {
  std::string key;
  std::string raw_value;
  std::string value;  // raw_value decoded
  bool has_backslash;
  std::uint64_t value_begin;
};
struct Catalogue {
  std::string text;
  std::vector<GeneratedEntry> entries;
};

Catalogue generate_catalogue(std::uint32_t seed, std::size_t count) {
  struct Piece {
    std::string_view raw, decoded;
  };
  static constexpr std::string_view kSpaces[] = {"", "", " ", "  ", "\t", "\n", "\r\n", "\n    ", "\r\n\t\t"};
  static constexpr std::string_view kKeyPieces[] = {"a",    "key", "_",   ".", "07",   ":",   "é",
                                                    "日本", "😀",   "x y", "}", "\\\"", "\\\\"};
  static constexpr Piece kPlainPieces[] = {
      {"Hello", "Hello"},
      {" ", " "},
      {"é", "é"},
      {"€", "€"},
      {"😀", "😀"},
      {"{", "{"},
      {"}", "}"},
      {",", ","},
      {":", ":"},
      {"[]", "[]"},
      {"\r", "\r"},
      {"\t", "\t"},
      {"0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz",
       "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"},
  };
  static constexpr Piece kEscapes[] = {
      {"\\\"", "\""},   {"\\\\", "\\"},   {"\\n", "\n"},           {"\\t", "\t"},        {"\\/", "/"},
      {"\\u00e9", "é"}, {"\\u20AC", "€"}, {"\\ud83d\\ude00", "😀"}, {"\\\\\\\"", "\\\""},
  };
  std::mt19937 random(seed);
  const auto pick = [&](const auto& choices) -> const auto& {
    return choices[std::uniform_int_distribution<std::size_t>(0, std::size(choices) - 1)(random)];
  };
  const auto chance = [&](unsigned percent) {
    return std::uniform_int_distribution<unsigned>(0, 99)(random) < percent;
  };
  const auto pieces = [&](std::size_t most) { return std::uniform_int_distribution<std::size_t>(0, most)(random); };

  Catalogue catalogue;
  std::string& text = catalogue.text;
  if (chance(50)) text += "\xEF\xBB\xBF";
  text += pick(kSpaces);
  text += '{';
  for (std::size_t i = 0; i < count; ++i) {
    GeneratedEntry entry;
    for (std::size_t n = pieces(6); n > 0; --n) entry.key += pick(kKeyPieces);
    const bool escapes = chance(30);
    for (std::size_t n = pieces(10); n > 0; --n) {
      const Piece& piece = escapes && chance(40) ? pick(kEscapes) : pick(kPlainPieces);
      entry.raw_value += piece.raw;
      entry.value += piece.decoded;
    }
    entry.has_backslash = entry.raw_value.find('\\') != std::string::npos;
    text += pick(kSpaces);
    text += '"' + entry.key + '"';
    text += pick(kSpaces);
    text += ':';
    text += pick(kSpaces);
    text += '"';
    entry.value_begin = text.size();
    text += entry.raw_value + '"';
    text += pick(kSpaces);
    if (i + 1 < count) text += ',';
    catalogue.entries.push_back(std::move(entry));
  }
  text += pick(kSpaces);
  text += "}\n";
  return catalogue;
}

// Line and column of every value, counted by a plain walk over the bytes.
std::vector<Entry> expected_entries(const Catalogue& catalogue) {
  std::vector<Entry> expected;
  std::uint64_t line = 1;
  std::uint64_t line_start = 0;
  std::uint64_t index = 0;
  for (const GeneratedEntry& entry : catalogue.entries) {
    for (; index < entry.value_begin; ++index) {
      if (catalogue.text[index] == '\n') {
        ++line;
        line_start = index + 1;
      }
    }
    expected.push_back({entry.key, entry.raw_value, entry.has_backslash, line, entry.value_begin - line_start});
  }
  return expected;
}

TEST(MessageScanner, GeneratedCatalogueGivesEveryEntryWhereItStands) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Catalogue catalogue = generate_catalogue(seed, 3000);
    const std::vector<Entry> expected = expected_entries(catalogue);
    ASSERT_GT(expected.back().line, 100u);
    for (const std::string_view path : supported_scan_paths()) {
      SCOPED_TRACE(path);
      const std::vector<Entry> found = scan_raw(catalogue.text, path);
      ASSERT_EQ(found.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(found[i], expected[i]) << "entry " << i;
    }
  }
}

// Every entry of one walk taken `capacity` entries at a time: a short batch ends the walk, and
// the walk then stays finished.
std::vector<Entry> scan_batched(std::string_view source, std::size_t capacity) {
  const ExactText text(source);
  MessageScanner scanner(text.view());
  std::vector<Entry> entries;
  std::vector<RawEntry> batch(capacity);
  for (;;) {
    const std::size_t count = scanner.next_raw_entries(batch.data(), capacity);
    for (std::size_t i = 0; i < count; ++i) {
      const RawEntry& raw = batch[i];
      entries.push_back({std::string(raw.key), std::string(raw.raw_value), raw.has_backslash, raw.line, raw.col});
    }
    if (count < capacity) break;
    EXPECT_FALSE(scanner.finished());
  }
  EXPECT_TRUE(scanner.finished());
  EXPECT_EQ(scanner.next_raw_entries(batch.data(), capacity), 0u);
  EXPECT_FALSE(next_one(scanner).has_value());
  return entries;
}

// Batches of any size cut the same entries as the walk one entry at a time, including where
// the walk ends early; a batch the size of the text's entries leaves the end to the next call.
TEST(MessageScanner, BatchesCutTheSameEntries) {
  const Catalogue catalogue = generate_catalogue(5, 500);
  std::vector<std::string_view> texts = {catalogue.text};
  for (const ScanCase& scan_case : scan_cases()) texts.push_back(scan_case.text);
  for (const std::string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text.substr(0, 80))));
    const std::vector<Entry> one_by_one = scan_raw(text);
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64},
                                       std::max<std::size_t>(one_by_one.size(), 1)}) {
      SCOPED_TRACE("batches of " + std::to_string(capacity));
      EXPECT_EQ(scan_batched(text, capacity), one_by_one);
    }
  }
}

// Every entry of one batch walk, each built into a record as a parse builds it, up to the first
// that the builder refuses: key, decoded value, line and column.
struct Message {
  std::string key;
  std::string value;
  std::uint32_t line;
  std::uint32_t col;
  bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << testing::PrintToString(message.key) << " -> " << testing::PrintToString(message.value) << " at "
             << message.line << ":" << message.col;
}

std::vector<Message> scan_messages(MessageScanner& scanner) {
  std::vector<Message> messages;
  RawEntry batch[64];
  core::OwnedMessageBlock block(core::MessageBlock::try_create());
  for (std::size_t count = 64; count == 64;) {
    count = scanner.next_raw_entries(batch, 64);
    for (std::size_t i = 0; i < count; ++i) {
      if (core::build_record(*block, batch[i].key, batch[i].raw_value, batch[i].has_backslash, batch[i].line,
                             batch[i].col) != core::BuildFailure::none) {
        return messages;
      }
      const core::MessageRecord& record = (*block)[block->size() - 1];
      messages.push_back({std::string(record.key.view()), std::string(record.value.view()), record.line, record.col});
    }
  }
  return messages;
}

TEST(MessageScanner, BuilderDecodesValuesOnly) {
  const ExactText text("{\"k\\n\": \"say \\\"hi\\\"\",\n \"b\": \"plain\\\\\", \"c\": \"\\u00e9\\n\"}"sv);
  MessageScanner scanner(text.view());
  const std::vector<Message> expected = {
      {"k\\n", "say \"hi\"", 1, 9},
      {"b", "plain\\", 2, 7},
      {"c", "é\n", 2, 23},
  };
  EXPECT_EQ(scan_messages(scanner), expected);
  EXPECT_TRUE(scanner.finished());
}

// The entries before one that the builder refuses are whole, though the ones after it are
// well formed.
TEST(MessageScanner, BuilderRefusesAMalformedEscape) {
  const ExactText text("{\"a\": \"1\", \"b\": \"\\t2\", \"c\": \"\\u12\", \"d\": \"4\", \"e\": \"5\"}"sv);
  MessageScanner scanner(text.view());
  const std::vector<Message> expected = {{"a", "1", 1, 7}, {"b", "\t2", 1, 17}};
  EXPECT_EQ(scan_messages(scanner), expected);
}

TEST(MessageScanner, GeneratedCatalogueDecodesEveryValue) {
  const Catalogue catalogue = generate_catalogue(7, 3000);
  const std::vector<Entry> positions = expected_entries(catalogue);
  std::vector<Message> expected;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    expected.push_back({catalogue.entries[i].key, catalogue.entries[i].value,
                        static_cast<std::uint32_t>(positions[i].line), static_cast<std::uint32_t>(positions[i].col)});
  }
  const ExactText text(catalogue.text);
  MessageScanner scanner(text.view());
  const std::vector<Message> found = scan_messages(scanner);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(found[i], expected[i]) << "entry " << i;
}

}  // namespace
}  // namespace korvath::parser
