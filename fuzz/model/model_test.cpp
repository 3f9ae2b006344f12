// The reference must itself read the walk's rules (docs/malformed.md) right before it can judge
// the scanner: these are the telling catalogue texts and escapes, with the answers worked out
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/escape_cases.h"
#include "model/reference_catalogue.h"
#include "model/reference_scanner.h"
#include "model/reference_unescape.h"
#include "model/reference_utf8.h"

namespace korvath::fuzz::model {
namespace {

// The key and value are the raw bytes between the quotes, with escapes left as written. The column
// is the 1-based byte column of the value's opening quote: in {"a": "b"} the quote is the seventh
// byte, so it is 7.
struct Expected {
  std::string key;
  std::string raw_value;
  // Zero is free to mark an unpinned place because the lines the walk reports start at 1.
  std::uint64_t line;  // 0: not pinned by the case
  std::uint64_t col;
};

// The entries are listed in text order and are all that the walk may cut; an empty list means that
// it must cut none.
struct WalkCase {
  std::string text;
  std::vector<Expected> entries;
};

// Turns the walk's half-open offsets into strings, so that a case can be compared without counting
// offsets by hand. It slices the text itself and leaves the decoded value unused.
std::vector<Expected> cut(std::string_view text, const ModelWalk& w) {
  std::vector<Expected> out;
  for (const ModelEntry& e : w.entries)
    out.push_back({std::string(text.substr(e.key_begin, e.key_end - e.key_begin)),
                   std::string(text.substr(e.value_begin, e.value_end - e.value_begin)), e.line, e.col});
  return out;
}

// The walk searches for bytes and does not enforce JSON, so many cases pin odd but decided
// results. In {"a": 1, "b": "x"} the search for a's value passes over the 1 and the comma and
// stops at the quote of "b", which gives the entry a, b at column 10.
TEST(ReferenceWalk, CutsTheEntriesTheRulesDecide) {
  // The three bytes of the mark count as columns, which moves the value in the case below from
  // column 7 to column 10.
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<WalkCase> cases = {
      {"", {}},
      {"hello", {}},
      {"\"a\": \"b\"", {}},
      {"{", {}},
      {"{}", {}},
      {"{ }", {}},
      {"{\"a\": \"b\"}", {{"a", "b", 1, 7}}},
      {"{\"a\":\"b\"}", {{"a", "b", 1, 6}}},
      {"{ \"a\" : \"b\" }", {{"a", "b", 1, 9}}},
      {"{\n  \"a\": \"b\",\n  \"c\": \"d\"\n}\n", {{"a", "b", 2, 8}, {"c", "d", 3, 8}}},
      {"{\r\n  \"a\": \"b\",\r\n  \"c\": \"d\"\r\n}\r\n", {{"a", "b", 2, 8}, {"c", "d", 3, 8}}},
      {"\n\n{\"a\": \"b\"}", {{"a", "b", 3, 7}}},
      {bom + "{\"a\": \"b\"}", {{"a", "b", 1, 10}}},
      {"{\"\xC3\xA9\": \"\xC3\xBC\", \"k\": \"x\"}", {{"\xC3\xA9", "\xC3\xBC", 1, 8}, {"k", "x", 1, 19}}},
      {"{\"a\":\n  \"b\"}", {{"a", "b", 2, 3}}},
      {"{\"a\nb\": \"x\", \"c\": \"d\"}", {{"a\nb", "x", 2, 5}, {"c", "d", 2, 15}}},
      {R"({"a": "say \"hi\""})", {{"a", R"(say \"hi\")", 1, 7}}},
      {R"({"a": "x\\", "b": "y"})", {{"a", R"(x\\)", 1, 7}, {"b", "y", 1, 19}}},
      {R"({"a\"b": "x"})", {{R"(a\"b)", "x", 1, 10}}},
      {R"({"a\\": "x", "b": "y"})", {{R"(a\\)", "x", 1, 9}, {"b", "y", 1, 19}}},
      {R"({"say \"hi\"": "x", "z}": "y", "w": "v"})",
       {{R"(say \"hi\")", "x", 1, 16}, {"z}", "y", 1, 27}, {"w", "v", 1, 37}}},
      {R"({"a\\\"b": "x"})", {{R"(a\\\"b)", "x", 1, 12}}},
      {"{\"a\\\nb\": \"x\", \"c\": \"d\"}", {{"a\\\nb", "x", 2, 5}, {"c", "d", 2, 15}}},
      {R"({"a\u0041": "x"})", {{R"(a\u0041)", "x", 1, 13}}},
      {R"({"": "x", "a": ""})", {{"", "x", 1, 6}, {"a", "", 1, 16}}},
      {R"({"a": "1", "a": "2"})", {{"a", "1", 0, 0}, {"a", "2", 0, 0}}},
      {R"({"a:b": "x"})", {{"a:b", "x", 1, 9}}},
      {R"({"a}b": "x"})", {{"a}b", "x", 1, 9}}},
      {R"({"a": "x}y", "b": "z"})", {{"a", "x}y", 0, 0}, {"b", "z", 1, 19}}},
      {R"({"a": "b",})", {{"a", "b", 0, 0}}},
      {R"({"a": "b", })", {{"a", "b", 0, 0}}},
      {R"({"a": "b",)", {{"a", "b", 0, 0}}},
      {R"({"a": "b")", {}},
      {R"({"a": "b", "c": "d")", {{"a", "b", 0, 0}}},
      {R"({"a": "b" "c": "d"})", {{"a", "b", 0, 0}}},
      {"{\"a\": \"b\"\n\"c\": \"d\"\n}", {{"a", "b", 0, 0}}},
      {R"({"a": "b" "x", "c": "d"})", {{"a", "b", 0, 0}, {"c", "d", 1, 21}}},
      {R"({"a": "b"} {"c": "d"})", {{"a", "b", 0, 0}}},
      {R"([{"a": "b"}, {"c": "d"}])", {{"a", "b", 1, 8}}},
      {R"({"a": 1})", {}},
      {R"({"a": 1, "b": "x"})", {{"a", "b", 1, 10}}},
      {R"({"x": "y", "a": true})", {{"x", "y", 0, 0}}},
      {R"({"a": true, "b": false, "c": null})", {{"a", "b", 1, 13}}},
      {R"({"a": {"b": "c"}, "d": "e"})", {{"a", "b", 1, 8}}},
      {R"({"a": ["x", "y"], "b": "z"})", {{"a", "x", 1, 8}, {"y", "z", 1, 24}}},
      {R"({"a" "b", "c": "d"})", {{"a", "d", 1, 16}}},
      {R"({"a": })", {}},
      {R"({"a": "b)", {}},
      {R"({"a": "b\)", {}},
      {R"({"a)", {}},
      {R"({"x": "y", "a": "b)", {{"x", "y", 0, 0}}},
      {"{\"a\": \"x\ny\", \"b\": \"z\"}", {{"a", "x\ny", 1, 7}, {"b", "z", 1, 19}}},
      {"{\"a\": \"\\tx\ny\", \"b\": \"z\"}", {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Expected> got = cut(c.text, walk(c.text));
    // This must stop the test on a mismatch, because the loop below indexes both vectors by the
    // same number.
    ASSERT_EQ(got.size(), c.entries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.entries[i].key);
      EXPECT_EQ(got[i].raw_value, c.entries[i].raw_value);
      if (c.entries[i].line != 0) {
        EXPECT_EQ(got[i].line, c.entries[i].line);
        EXPECT_EQ(got[i].col, c.entries[i].col);
      }
    }
  }
}

TEST(ReferenceWalk, EndsWhereTheRulesSay) {
  // The position and line are those of the scan state when the walk stopped, which need not be
  // where the trouble lies. A search that fails leaves the position at its own start but may
  // already have counted newlines.
  struct EndCase {
    std::string text;
    WalkEnd reason;
    std::uint64_t pos;
    std::uint64_t line_no;
  };
  const std::vector<EndCase> cases = {
      {"\nno brace\n", WalkEnd::no_opening_brace, 0, 3},
      {"{\"a\": \"b\"}\n\n", WalkEnd::text_consumed, 12, 1},
      {"{\"a\": \"b\",", WalkEnd::text_consumed, 10, 1},
      {"{\"a\": }", WalkEnd::brace_in_quote_search, 7, 1},
      {"{\"a}\": }", WalkEnd::brace_in_quote_search, 8, 1},
      {"{\"a}\\\"", WalkEnd::end_in_quote_search, 2, 1},
      {"{\n\"a", WalkEnd::end_in_quote_search, 3, 2},
      {"{\"a\" \n", WalkEnd::no_colon, 4, 2},
      {"{\"a\": \"b\n", WalkEnd::unclosed_value, 7, 1},
      {"{\"a\": \"b\\\\", WalkEnd::unclosed_value, 10, 1},
      {"{\"a\": \"\\\\\n\"}", WalkEnd::newline_in_escape, 9, 1},
      {"{\"a\": \"b\" \n", WalkEnd::no_separator, 9, 2},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ModelWalk w = walk(c.text);
    // Comparing the names makes a failure print the two reasons as words.
    EXPECT_STREQ(walk_end_name(w.end_reason), walk_end_name(c.reason));
    EXPECT_EQ(w.end.pos, c.pos);
    EXPECT_EQ(w.end.line_no, c.line_no);
  }
}

// Cutting and decoding are separate steps, so an escape with too few hex digits costs the entry
// its value but not its place in the list, and the entries after it are still cut.
TEST(ReferenceWalk, MalformedEscapeLeavesTheEntryWithoutValue) {
  const std::string text = R"({"a": "1", "b": "2", "c": "\u12", "d": "4", "e": "5"})";
  const ModelWalk w = walk(text);
  ASSERT_EQ(w.entries.size(), 5u);  // the raw walk cuts them all
  EXPECT_TRUE(w.entries[1].value.has_value());
  EXPECT_FALSE(w.entries[2].value.has_value());
}

// The two direct calls add raw texts without a backslash, which the walk copies as they are and
// does not pass to this function.
TEST(ReferenceUnescape, DecodesTheEscapeTable) {
  for (const test_data::EscapeCase& c : test_data::kEscapeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unescape_value(c.raw), c.decoded);
  }
  EXPECT_EQ(unescape_value(""), "");
  EXPECT_EQ(unescape_value("plain"), "plain");
}

// The nested reference on hand-worked texts: paths, decoded values, token places, problems.
TEST(ReferenceCatalogue, ReadsTheHandWorkedCases) {
  // In columns, "b" opens at 8, its array at 13, the string at 14 and the number 1 at 28. The
  // number is reported as a problem and leaves the entry before it untouched.
  const ModelRead nested = read_catalogue("{\"a\": {\"b\": [\"x\\n\"]}, \"c\": 1}");
  ASSERT_EQ(nested.entries.size(), 1u);
  const ModelLeaf& leaf = nested.entries[0];
  EXPECT_EQ(leaf.path, (std::vector<ModelSegment>{std::string("a"), std::string("b"), std::size_t{0}}));
  EXPECT_EQ(leaf.value, "x\n");
  EXPECT_EQ(leaf.value_token.col, 14u);
  // The size covers the token as written: two quotes, the x and the two-byte escape make 5,
  // although the decoded value has 2 bytes.
  EXPECT_EQ(leaf.value_token.size, 5u);
  EXPECT_EQ(leaf.key_token.col, 8u);  // the array's member name
  ASSERT_EQ(nested.problems.size(), 1u);
  EXPECT_EQ(nested.problems[0].kind, ModelProblemKind::not_a_string);
  EXPECT_EQ(nested.problems[0].col, 28u);

  // Cut inside the second value: the first entry stays, and the error is at the end.
  const ModelRead cut = read_catalogue("{\"a\": \"x\",\n \"b\": \"y");
  // An entry is added when its string has been read to the closing quote, so the cut one leaves
  // nothing behind. The second line holds 8 bytes, which puts the error at column 9, one past the
  // last.
  ASSERT_EQ(cut.entries.size(), 1u);
  EXPECT_EQ(cut.entries[0].value_token.line, 1u);
  ASSERT_EQ(cut.problems.size(), 1u);
  EXPECT_EQ(cut.problems[0].kind, ModelProblemKind::syntax_error);
  EXPECT_EQ(cut.problems[0].line, 2u);
  EXPECT_EQ(cut.problems[0].col, 9u);

  // An escape JSON does not define, and a lone surrogate, stop at the escape.
  EXPECT_EQ(read_catalogue("{\"a\": \"\\x\"}").problems.at(0).col, 9u);
  // The place depends on the fault: an unknown escape letter is reported at the letter, column 9
  // above, but a surrogate without its partner at the backslash, column 8.
  EXPECT_EQ(read_catalogue("{\"a\": \"\\uDE00\"}").problems.at(0).col, 8u);
}

TEST(ReferenceUtf8, RefusesEveryIllFormedSequence) {
  // Some cases sit on either side of a limit: ED 9F BF is the last code point before the
  // surrogates and ED A0 80 the first surrogate, while F4 8F BF BF is U+10FFFF and F4 90 80 80 the
  // next value up.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\x80", false},              // continuation byte alone
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // cut off
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_valid_utf8(text), valid);
  }
}

}  // namespace
}  // namespace korvath::fuzz::model
