#pragma once
// Reference walk over a catalogue text, byte by byte, straight from the walk's rules as
// docs/malformed.md states them: no vector search, no cleverness, so that a difference from the
// real scanner points at one of the two and that page decides which.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::fuzz::model {

// The walk's fields as docs/malformed.md defines them.
struct ScanState {
  std::uint64_t pos = 0;
  std::uint64_t line_no = 1;
  std::uint64_t line_start = 0;
  bool finished = true;
};

// Why the walk stopped.
enum class WalkEnd {
  no_opening_brace,
  text_consumed,          // pos reached len after an entry (a closing brace, or a final comma)
  brace_in_quote_search,  // a closing brace while the key's or the value's opening quote was looked for
  end_in_quote_search,    // the text ran out while one of the entry's three quotes was looked for
  no_colon,
  unclosed_value,     // no closing quote: the text ran out in the value
  newline_in_escape,  // the escape walk met a raw newline
  no_separator,       // neither comma nor closing brace after the value
};

struct ModelEntry {
  std::size_t key_begin;    // index of the key's first byte
  std::size_t key_end;      // index of the key's closing quote
  std::size_t value_begin;  // index of the value's first byte
  std::size_t value_end;    // index of the value's closing quote
  bool has_backslash;
  std::uint64_t line;
  std::uint64_t col;
  // The decoded value when has_backslash is set (nullopt: malformed, the built walk ends here);
  // the raw value otherwise.
  std::optional<std::string> value;
  ScanState after;  // the fields right after this entry was scanned
};

struct ModelWalk {
  ScanState start;                  // after the opening skip
  std::vector<ModelEntry> entries;  // every entry the raw walk cuts, malformed escapes included
  ScanState end;                    // after the scan that produced no entry
  WalkEnd end_reason;
};

// The raw walk: every entry up to the first scan that produces none. The built walk (entries
// handed through the entry builder) is its prefix up to the first entry without a value.
[[nodiscard]] ModelWalk walk(std::string_view text);

[[nodiscard]] const char* walk_end_name(WalkEnd end);

}  // namespace korvath::fuzz::model
