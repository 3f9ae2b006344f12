/*
 * Runs read_catalogue over small JSON texts and checks the entries and problems it returns, once
 * per byte classifier path given to the fixture. Results are compared as text: lines_of turns a
 * CatalogueRead into strings through path_of and place, so an expectation states path, decoded
 * value and token places in one line. The table test goes through read_lines and kCases, and the
 * offset test builds its texts around a growing run of padding. The truncation test instead takes
 * its expectations from a read of the whole text, which it first checks for the right number of
 * entries and problems.
 */
#include "parser/catalogue_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vector_path_test.h"

namespace korvath::parser {
namespace {

using namespace std::literals;
using ClassPath = core::ByteClassPath;

// The text in a heap block of exactly its size, so that AddressSanitizer reports any read past
// its end.
class ExactText {
 public:
  explicit ExactText(std::string_view text) : bytes_(new char[text.size() + 1]), size_(text.size()) {
    std::memcpy(bytes_.get(), text.data(), size_);
  }
  // The view borrows the block owned by this object, so the ExactText has to outlive the view and
  // whatever still refers to it.
  [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

std::string place(const TokenPlace& token) {
  return std::to_string(token.line) + ":" + std::to_string(token.col) + "+" + std::to_string(token.size);
}

// A path as "a/b/#0": member names as they decode, elements as #index.
std::string path_of(const CatalogueRead& read, std::uint32_t node) {
  // Nodes link only to their parent, so the path is built from the leaf upwards by prepending: the
  // second leaf of `{"a": ["x", ["y"]]}` grows from `#0` to `#1/#0` to `a/#1/#0`. A text that is a
  // lone string has no segments and yields an empty path.
  std::string path;
  for (; node != kNoNode; node = read.nodes[node].parent) {
    const PathNode& segment = read.nodes[node];
    const std::string name = segment.is_element() ? "#" + std::to_string(segment.index) : std::string(segment.name);
    // The test for an empty path keeps the deepest segment from getting a slash after it.
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

// One line per entry, `path = value v<line>:<col>+<size> k<line>:<col>+<size>`, then one per
// problem, `! rule line:col message`.
std::vector<std::string> lines_of(const CatalogueRead& read) {
  // All entries come before all problems, whatever their order in the text. That is why the row
  // for empty containers lists the entry at column 31 ahead of the problem at column 7.
  std::vector<std::string> lines;
  for (const CatalogueItem& item : read.entries) {
    lines.push_back(path_of(read, item.node) + " = " + std::string(item.value) + " v" + place(item.value_token) + " k" +
                    place(item.key_token));
  }
  for (const CatalogueProblem& problem : read.problems) {
    lines.push_back(
        std::string("! ") + (problem.kind == ProblemKind::syntax_error ? "syntax-error " : "not-a-string ") +
        std::to_string(problem.line) + ":" + std::to_string(problem.col) + " " + std::string(problem.message));
  }
  return lines;
}

// Everything returned is copied into strings while the text's block is still alive, so the lines
// stay valid after it is freed.
std::vector<std::string> read_lines(std::string_view text, const ClassPath& path) {
  const ExactText exact(text);
  return lines_of(read_catalogue(exact.view(), path.function));
}

// The lines in `want` must match in number and order as well as in content, so a surplus problem
// fails a row just as a missing entry does.
struct Case {
  const char* what;
  std::string_view text;
  std::vector<std::string> want;
};

// Lines and columns start at 1, and sizes are those of the raw token, not of the decoded value:
// the row with escapes has eight two-byte escapes, three six-byte ones and two quotes, hence
// `+36`. An array element reports the key token of the nearest enclosing member, or its own value
// token when there is none. Values that are not strings are reported and reading goes on, while a
// syntax error is the last line of its row. A bad hexadecimal digit is placed at the digit itself,
// but a lone surrogate at the backslash that starts its escape.
const Case kCases[] = {
    {"flat", R"({"a": "x", "b": "y"})", {"a = x v1:7+3 k1:2+3", "b = y v1:17+3 k1:12+3"}},
    {"nested", R"({"a": {"b": "x"}, "c": "y"})", {"a/b = x v1:13+3 k1:8+3", "c = y v1:24+3 k1:19+3"}},
    {"deep", R"({"a":{"b":{"c":{"d":"x"}}}})", {"a/b/c/d = x v1:21+3 k1:17+3"}},
    {"array elements take the array's member name",
     R"({"a": ["x", ["y"]], "b": "z"})",
     {"a/#0 = x v1:8+3 k1:2+3", "a/#1/#0 = y v1:14+3 k1:2+3", "b = z v1:26+3 k1:21+3"}},
    {"objects in arrays", R"({"a": [{"b": "x"}]})", {"a/#0/b = x v1:14+3 k1:9+3"}},
    {"top-level array: the value is its own key", R"(["x", "y"])", {"#0 = x v1:2+3 k1:2+3", "#1 = y v1:7+3 k1:7+3"}},
    {"a lone string", R"( "x" )", {" = x v1:2+3 k1:2+3"}},
    {"duplicate paths are all kept",
     R"({"a": "1", "a": "2", "b": {"c": "3"}, "b": {"c": "4"}})",
     {"a = 1 v1:7+3 k1:2+3", "a = 2 v1:17+3 k1:12+3", "b/c = 3 v1:33+3 k1:28+3", "b/c = 4 v1:50+3 k1:45+3"}},
    {"escaped keys and values decode",
     R"({"\u0061\n": "\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
     {"a\n = \"\\/\b\f\n\r\té\xF0\x9F\x98\x80 v1:14+36 k1:2+10"}},
    {"empty strings", R"({"": ""})", {" =  v1:6+2 k1:2+2"}},
    {"empty containers are no message",
     R"({"a": {}, "b": [], "c": {"d": "x"}, "e": [ ]})",
     {"c/d = x v1:31+3 k1:26+3", "! not-a-string 1:7 expected a string, found an empty object",
      "! not-a-string 1:16 expected a string, found an empty array",
      "! not-a-string 1:42 expected a string, found an empty array"}},
    {"an empty catalogue is fine", "{ }", {}},
    {"scalars are no message",
     R"({"a": 1, "b": -0.5e+3, "c": true, "d": false, "e": null, "f": "x"})",
     {"f = x v1:63+3 k1:58+3", "! not-a-string 1:7 expected a string, found a number",
      "! not-a-string 1:15 expected a string, found a number", "! not-a-string 1:29 expected a string, found a boolean",
      "! not-a-string 1:40 expected a string, found a boolean", "! not-a-string 1:52 expected a string, found null"}},
    {"lines and columns count bytes",
     "{\n  \"caf\xC3\xA9\": \"cr\xC3\xA8me\",\n\t\"\xE6\x97\xA5\": {\"b\": \"x\"}\n}",
     {"caf\xC3\xA9 = cr\xC3\xA8me v2:12+8 k2:3+7", "\xE6\x97\xA5/b = x v3:15+3 k3:10+3"}},
    {"runs of indentation longer than a word",
     "{\n                    \"a\":\t \"x\",\n        \"b\": \"y\"}",
     {"a = x v2:27+3 k2:21+3", "b = y v3:14+3 k3:9+3"}},
    {"CRLF lines", "{\r\n  \"a\": \"x\",\r\n  \"b\": \"y\"\r\n}\r\n", {"a = x v2:8+3 k2:3+3", "b = y v3:8+3 k3:3+3"}},
    {"a byte order mark counts toward line 1", "\xEF\xBB\xBF{\"a\": \"x\"}", {"a = x v1:10+3 k1:5+3"}},
    // Syntax errors: the entries before them stay.
    {"empty text", "", {"! syntax-error 1:1 expected a value, found the end of the text"}},
    {"missing comma",
     R"({"a": "x" "b": "y"})",
     {"a = x v1:7+3 k1:2+3", "! syntax-error 1:11 expected `,` or `}`, found `\"`"}},
    {"trailing comma",
     R"({"a": "x",})",
     {"a = x v1:7+3 k1:2+3", "! syntax-error 1:11 expected a member name, found `}`"}},
    {"missing colon", R"({"a" "x"})", {"! syntax-error 1:6 expected `:`, found `\"`"}},
    {"not a member name", R"({a: "x"})", {"! syntax-error 1:2 expected a member name or `}`, found `a`"}},
    {"bad first element", R"({"a": [,]})", {"! syntax-error 1:8 expected a value or `]`, found `,`"}},
    {"unclosed array",
     R"({"a": ["x")",
     {"a/#0 = x v1:8+3 k1:2+3", "! syntax-error 1:11 expected `,` or `]`, found the end of the text"}},
    {"text after the end",
     R"({"a": "x"} {)",
     {"a = x v1:7+3 k1:2+3", "! syntax-error 1:12 expected the end of the text, found `{`"}},
    {"unclosed string",
     R"({"a": "x)",
     {"! syntax-error 1:9 expected the closing quote of the string, found the end of the text"}},
    {"raw newline in a string",
     "{\"a\": \"x\ny\"}",
     {"! syntax-error 1:9 expected the closing quote of the string, found a line break"}},
    {"raw tab in a string",
     "{\"a\": \"x\ty\"}",
     {"! syntax-error 1:9 expected the closing quote of the string, found a control character"}},
    {"the last control byte in a string",
     "{\"a\": \"x\x1Fy\"}",
     {"! syntax-error 1:9 expected the closing quote of the string, found a control character"}},
    {"the bytes just past the control range in a string",
     "{\"a\": \" \x7F\xC3\xA9\"}",
     {"a =  \x7F\xC3\xA9 v1:7+6 k1:2+3"}},
    {"an escape JSON does not define",
     R"({"a": "1", "b": "\x"})",
     {"a = 1 v1:7+3 k1:2+3",
      "! syntax-error 1:19 expected an escape (one of `\"\\/bfnrtu` after the backslash), found `x`"}},
    {"a plus sign in \\u", R"({"a": "\u+041"})", {"! syntax-error 1:10 expected a hexadecimal digit, found `+`"}},
    {"a short \\u", R"({"a": "\u12"})", {"! syntax-error 1:12 expected a hexadecimal digit, found `\"`"}},
    {"a lone low surrogate",
     R"({"a": "\uDE00"})",
     {"! syntax-error 1:8 expected a character escape, found the lone low surrogate `\\uDE00`"}},
    {"a lone high surrogate",
     R"({"a": "\uD83Dx"})",
     {"! syntax-error 1:8 expected `\\u` and a low surrogate after the high surrogate `\\uD83D`, found `x`"}},
    {"a high surrogate and no low one",
     R"({"a": "\uD83D\u0041"})",
     {"! syntax-error 1:8 expected `\\u` and a low surrogate after the high surrogate `\\uD83D`, found `\\`"}},
    {"an escape in a key",
     R"({"\q": "x"})",
     {"! syntax-error 1:4 expected an escape (one of `\"\\/bfnrtu` after the backslash), found `q`"}},
    {"bad numbers",
     R"({"a": 01})",
     {"! not-a-string 1:7 expected a string, found a number", "! syntax-error 1:8 expected `,` or `}`, found `1`"}},
    {"a number without digits", R"({"a": -})", {"! syntax-error 1:8 expected a digit, found `}`"}},
    {"a fraction without digits", R"({"a": 1.})", {"! syntax-error 1:9 expected a digit, found `}`"}},
    {"a bad literal", R"({"a": tru})", {"! syntax-error 1:10 expected `true`, found `}`"}},
    {"a bad value", R"({"a": 'x'})", {"! syntax-error 1:7 expected a value, found `'`"}},
    {"a non-ASCII byte where a value belongs",
     "{\"a\": \xC3\xA9}",
     {"! syntax-error 1:7 expected a value, found `\xC3\xA9`"}},
    {"a byte order mark elsewhere",
     "{\"a\": \"x\"}\xEF\xBB\xBF",
     {"a = x v1:7+3 k1:2+3", "! syntax-error 1:11 expected the end of the text, found `\xEF\xBB\xBF`"}},
    {"an error on a later line",
     "{\n  \"a\": \"x\",\n  \"b\" 1\n}",
     {"a = x v2:8+3 k2:3+3", "! syntax-error 3:7 expected `:`, found `1`"}},
};

// The parameter is one way of classifying bytes. The expected results do not depend on it, so all
// paths have to produce identical lines.
class CatalogueWalkTest : public testing::TestWithParam<ClassPath> {};

TEST_P(CatalogueWalkTest, ReadsTheTableOfCases) {
  // EXPECT_EQ rather than an assertion lets the remaining rows run after one fails, and the label
  // and text tell which row it was.
  for (const Case& c : kCases) EXPECT_EQ(read_lines(c.text, GetParam()), c.want) << c.what << ": " << c.text;
}

// Targeted test for strings whose quote, escape or control byte straddles a block boundary:
// the value is padded so that each of its stops lands at every offset of the first blocks.
TEST_P(CatalogueWalkTest, FindsEveryStopAtEveryOffset) {
  // A classifier mask has 64 bits, so 140 paddings carry the stop across more than two masks'
  // worth of bytes.
  for (std::size_t pad = 0; pad < 140; ++pad) {
    const std::string filler(pad, 'p');
    const std::string escaped = "{\"k\": \"" + filler + "\\\"q\\u00e9\"}";
    EXPECT_EQ(read_lines(escaped, GetParam()),
              std::vector<std::string>{"k = " + filler + "\"q\xC3\xA9 v1:7+" + std::to_string(pad + 11) + " k1:2+3"})
        << pad;
    // The opening quote is in column 7 and the padding starts in column 8, so the control byte is
    // in column pad + 8; with no padding that is 1:8.
    const std::string control = "{\"k\": \"" + filler + "\x01\"}";
    EXPECT_EQ(read_lines(control, GetParam()),
              std::vector<std::string>{"! syntax-error 1:" + std::to_string(pad + 8) +
                                       " expected the closing quote of the string, found a control character"})
        << pad;
  }
}

// A small nested catalogue cut at every byte: no read past the cut, every entry that closes
// before the cut exactly as in the whole text, and a syntax error at the cut or before it.
TEST_P(CatalogueWalkTest, CutsAtEveryByteKeepTheEntriesBeforeTheCut) {
  // The text mixes what could go wrong when cut: a byte order mark, CRLF, short escapes, a
  // surrogate pair, an escaped key, raw multi-byte characters, and two values that are not
  // strings.
  const std::string_view whole =
      "\xEF\xBB\xBF{\r\n  \"a\": {\"b\": \"x\\n\", \"c\": [\"y\", {\"d\": \"\\u00e9\\ud83d\\ude00\"}]},\r\n"
      "  \"\\u0065\": 1, \"f\": {}, \"g\": \"caf\xC3\xA9\"\r\n}";
  // This block stays alive for the whole loop, because the entries of `full` are read again for
  // each cut.
  const ExactText exact(whole);
  const CatalogueRead full = read_catalogue(exact.view(), GetParam().function);
  // The expectations below are derived from `full`, so a wrong full read has to stop the test
  // here, or both sides could agree on the same mistake. The four entries are `a/b`, `a/c/#0`,
  // `a/c/#1/d` and `g`; the two problems are the number and the empty object.
  ASSERT_EQ(full.entries.size(), 4u);
  ASSERT_EQ(full.problems.size(), 2u);
  // The whole length is left out: even the longest prefix lacks the final brace, so no cut gives a
  // complete catalogue.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const ExactText prefix(whole.substr(0, cut));
    const CatalogueRead read = read_catalogue(prefix.view(), GetParam().function);
    std::vector<std::string> want;
    // An entry counts once its closing quote is inside the prefix. The first value takes up bytes
    // 19 to 23, so it is expected from a cut of 24 on, but not at 23.
    for (const CatalogueItem& item : full.entries)
      if (item.value_token.begin + item.value_token.size <= cut)
        want.push_back(path_of(full, item.node) + " = " + std::string(item.value) + " v" + place(item.value_token));
    // Only path, value and value place are compared here; key places are left out of both lists.
    std::vector<std::string> got;
    for (const CatalogueItem& item : read.entries)
      got.push_back(path_of(read, item.node) + " = " + std::string(item.value) + " v" + place(item.value_token));
    EXPECT_EQ(got, want) << "cut at " << cut;
    // This has to be an assertion, since calling back() on an empty vector is undefined.
    ASSERT_FALSE(read.problems.empty()) << "cut at " << cut;
    // Only the last problem is checked, because a cut late in the text also keeps the reports for
    // the number and the empty object ahead of the syntax error.
    EXPECT_EQ(read.problems.back().kind, ProblemKind::syntax_error) << "cut at " << cut;
  }
}

// The paths come from the same list that the classifier's own tests use, so a failure in both
// places points to the classifier rather than to the walk.
KORVATH_EVERY_VECTOR_PATH(CatalogueWalkTest, core::byte_class_paths());

}  // namespace
}  // namespace korvath::parser
