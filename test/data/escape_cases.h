/*
 * Pairs raw escaped text with the exact bytes it decodes to, or with a refusal, in one constant
 * table. The unescape tests append each row to their own cases with the backslash flag set, so a
 * row added here is run both through the record builder and through direct decoding into a block.
 * That block holds raw.size() + 1 bytes, so a row's decoded text must not outgrow its raw text.
 * Rows share no state, and their order carries no meaning.
 */
#pragma once
// Escapes of catalogue values and what each decodes to (nullopt: malformed, the value is
// refused), as data only: the unit tests of the module's decoding and the tests of the fuzzers'
// independent reference both read this table, so neither copies the other's cases. Every
// expectation is byte-exact: non-ASCII bytes are written as \x escapes, and a backslash inside
// a raw value is written "\\".

#include <optional>
#include <string>

namespace korvath::test_data {

// An aggregate, so the rows below fill it by position: reordering the members would change what
// each row says.
struct EscapeCase {
  // Goes into the test's failure trace, so a distinct text per row tells which one failed.
  const char* name;
  std::string raw;
  // An empty string is a successful result of no bytes, as in the first row, and differs from
  // nullopt.
  std::optional<std::string> decoded;
};

inline const EscapeCase kEscapeCases[] = {
    {"empty", "", ""},
    {"only escapes", "\\n\\t", "\n\t"},
    {"escape at the start", "\\\"Hi", "\"Hi"},
    {"escape at the end", "Hi\\n", "Hi\n"},
    {"literal runs between escapes", "ab\\ncd\\tef", "ab\ncd\tef"},
    {"the five control escapes", "\\b\\f\\n\\r\\t", "\x08\x0C\x0A\x0D\x09"},
    {"quote, backslash, slash", "\\\"\\\\\\/", "\"\\/"},
    {"other letters stand for themselves", "\\a\\x41\\B\\N\\U0041", "ax41BNU0041"},
    {"apostrophe", "\\'", "'"},
    {"space", "\\ ", " "},
    {"two-byte character", "\\\xC3\xA9", "\xC3\xA9"},
    {"three-byte character", "\\\xE2\x82\xAC!", "\xE2\x82\xAC!"},
    {"four-byte character", "\\\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
    {"carriage return byte", "\\\r", "\r"},
    {"newline byte", "\\\n", "\n"},
    {"u escape", "\\u0041", "A"},
    {"u escape, lower-case hex", "\\u00e9", "\xC3\xA9"},
    {"u escape, upper-case hex", "\\u00E9", "\xC3\xA9"},
    {"u escapes, lower and upper-case hex", "\\u00e9\\u00E9", "\xC3\xA9\xC3\xA9"},
    {"u escape, three UTF-8 bytes", "\\u20AC", "\xE2\x82\xAC"},
    {"u escape, largest BMP unit", "\\uffff", "\xEF\xBF\xBF"},
    {"u escape of U+0000", "\\u0000", std::string("\0", 1)},
    {"plus sign, three digits", "\\u+041", "A"},
    {"plus sign, largest", "\\u+FFF", "\xE0\xBF\xBF"},
    {"plus sign takes the window only", "\\u+0041", "\x04" "1"},
    {"minus sign", "\\u-041", std::nullopt},
    {"plus sign inside the window", "\\u0+41", std::nullopt},
    {"three digits, then the end", "\\u004", std::nullopt},
    {"two digits, then the end", "\\u12", std::nullopt},
    {"u at the end", "\\u", std::nullopt},
    {"bad last digit", "\\u004x", std::nullopt},
    {"no digits", "\\uZZZZ", std::nullopt},
    {"G is no digit", "\\u00G0", std::nullopt},
    {"two-byte character inside the window", "\\u12\xC3\xA9", std::nullopt},
    {"window ends inside a three-byte character", "\\u12\xE2\x82\xACx", std::nullopt},
    {"four digits, then a two-byte character", "\\u00e9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
    {"two u escapes", "\\u0041\\u0042", "AB"},
    {"surrogate pair", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
    {"surrogate pair, lower-case hex", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
    {"surrogate pair amid text", "x\\uD83D\\uDE00y", "x\xF0\x9F\x98\x80y"},
    {"smallest pair", "\\uD800\\uDC00", "\xF0\x90\x80\x80"},
    {"largest pair", "\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
    {"low surrogate alone", "\\uDE00", std::nullopt},
    {"high surrogate at the end", "\\uD83D", std::nullopt},
    {"high surrogate, then text", "\\uD83Dabc", std::nullopt},
    {"high surrogate, then another escape", "\\uD83D\\n", std::nullopt},
    {"high surrogate, then a non-surrogate", "\\uD83D\\u0041", std::nullopt},
    {"two high surrogates", "\\uD83D\\uD83D", std::nullopt},
    {"high surrogate, then past the low range", "\\uD800\\uE000", std::nullopt},
    {"high surrogate, then a signed window", "\\uD83D\\u+E00", std::nullopt},
    {"no backslash and u between the halves", "\\uD83DxxDE00", std::nullopt},
    {"upper-case U between the halves", "\\uD83D\\UDE00", std::nullopt},
    {"second window cut short", "\\uD83D\\uDE0", std::nullopt},
    {"escaped backslash at the end", "a\\\\", "a\\"},
    {"escaped backslash, escaped quote", "\\\\\\\"", "\\\""},
    {"four backslashes", "\\\\\\\\", "\\\\"},
    {"escaped backslash does not open an escape", "\\\\n", "\\n"},
    {"single backslash", "\\", std::nullopt},
    {"backslash as the last byte", "abc\\", std::nullopt},
    {"malformed after good escapes", "ab\\ncd\\u12", std::nullopt},
};

}  // namespace korvath::test_data
