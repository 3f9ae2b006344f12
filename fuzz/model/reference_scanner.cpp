/*
 * Cuts a flat catalogue text into key and value entries by searching for the next telling byte,
 * with no grammar behind it. After the first opening brace, one scan is repeated: opening quote,
 * closing quote, colon, the value's two quotes, then a comma or closing brace. The steps share one
 * scan state with the position and line count, and each starts where the last one left off, so
 * their order matters. A step that fails leaves its reason in a member, and the main loop returns
 * it with the final state.
 */
#include "model/reference_scanner.h"

#include "model/reference_unescape.h"

namespace korvath::fuzz::model {

namespace {

class Walker {
 public:
  explicit Walker(std::string_view text) : text_(text), len_(text.size()) {}

  // The first check relies on a fresh scan state being finished: when no brace is found nothing
  // clears the flag, and the walk ends before its first scan.
  ModelWalk run() {
    ModelWalk result;
    if (const std::optional<std::size_t> brace = search(0, '{', '{', '{', true)) {
      s_.pos = *brace + 1;
      s_.finished = false;
    }
    // Copied before any entry is scanned, so it holds the position just after the brace and the
    // newlines counted up to it.
    result.start = s_;
    if (s_.finished) return finish(result, WalkEnd::no_opening_brace);
    for (;;) {
      if (s_.finished) return finish(result, failure_);  // every path that sets it also fails the scan
      if (s_.pos >= len_) return finish(result, WalkEnd::text_consumed);
      std::optional<ModelEntry> entry = scan_entry();
      if (!entry) return finish(result, failure_);
      result.entries.push_back(*entry);
    }
  }

 private:
  ModelWalk finish(ModelWalk& result, WalkEnd reason) {
    result.end = s_;
    result.end_reason = reason;
    return result;
  }

  void count_newline(std::size_t i) {
    // The line start is the offset after the newline, from which an entry's column is measured.
    ++s_.line_no;
    s_.line_start = i + 1;
  }

  // The first index at or after `from` whose byte is a, b or c; newlines are counted and
  // passed over when `counting` is set.
  std::optional<std::size_t> search(std::size_t from, char a, char b, char c, bool counting) {
    for (std::size_t i = from; i < len_; ++i) {
      const char byte = text_[i];
      if (counting && byte == '\n') {
        count_newline(i);
        continue;
      }
      if (byte == a || byte == b || byte == c) return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> next_quote() {
    const std::optional<std::size_t> hit = search(s_.pos, '"', '}', '}', true);
    if (!hit) {
      s_.finished = true;
      failure_ = WalkEnd::end_in_quote_search;
      return std::nullopt;
    }
    if (text_[*hit] == '}') {
      // A brace met while looking for a quote ends the whole walk, and moving to the end of the
      // text means that nothing after it is read.
      s_.pos = len_;
      s_.finished = true;
      failure_ = WalkEnd::brace_in_quote_search;
      return std::nullopt;
    }
    s_.pos = *hit + 1;
    return *hit + 1;
  }

  // The key's closing quote: the first quote after an even run of backslashes. A closing
  // brace is part of the key; newlines in it are counted.
  std::optional<std::size_t> close_key() {
    // Each backslash flips the flag and other bytes clear it. After two backslashes it is false
    // again and a quote closes the key; after one or three the quote belongs to the key.
    bool escaped = false;
    for (std::size_t i = s_.pos; i < len_; ++i) {
      const char byte = text_[i];
      if (byte == '\n') count_newline(i);
      if (byte == '"' && !escaped) {
        s_.pos = i + 1;
        return i + 1;
      }
      escaped = byte == '\\' ? !escaped : false;
    }
    s_.finished = true;
    failure_ = WalkEnd::end_in_quote_search;
    return std::nullopt;
  }

  bool skip_past_colon() {
    // Whatever lies before the colon is passed over, so {"a" "b", "c": "d"} pairs the key a with
    // the value d.
    const std::optional<std::size_t> hit = search(s_.pos, ':', ':', ':', true);
    if (!hit) {
      s_.finished = true;
      failure_ = WalkEnd::no_colon;
      return false;
    }
    s_.pos = *hit + 1;
    return true;
  }

  std::optional<ModelEntry> scan_entry() {
    ModelEntry entry{};
    const std::optional<std::size_t> key_begin = next_quote();
    if (!key_begin) return std::nullopt;
    const std::optional<std::size_t> after_key = close_key();
    if (!after_key) return std::nullopt;
    if (!skip_past_colon()) return std::nullopt;
    const std::optional<std::size_t> value_begin = next_quote();
    if (!value_begin) return std::nullopt;
    entry.key_begin = *key_begin;
    entry.key_end = *after_key - 1;
    entry.value_begin = *value_begin;
    entry.line = s_.line_no;
    entry.col = *value_begin - s_.line_start;

    // Newlines are not counted here, so one inside a value does not move the lines of later
    // entries. Whichever byte comes first decides whether the value needs decoding.
    const std::optional<std::size_t> first = search(s_.pos, '"', '\\', '\\', false);
    if (!first) {
      failure_ = WalkEnd::unclosed_value;
      return std::nullopt;
    }
    s_.pos = *first;
    entry.has_backslash = text_[*first] == '\\';
    if (!entry.has_backslash) {
      entry.value_end = *first;
    } else {
      // The position is on the first backslash here. The test for the end after each step keeps
      // the next read inside the text.
      bool escaped = false;
      for (;;) {
        const char byte = text_[s_.pos];
        if (byte == '"' && !escaped) break;
        if (byte == '\n') {
          s_.finished = true;
          failure_ = WalkEnd::newline_in_escape;
          return std::nullopt;
        }
        escaped = byte == '\\' ? !escaped : false;
        ++s_.pos;
        if (s_.pos == len_) {
          failure_ = WalkEnd::unclosed_value;
          return std::nullopt;
        }
      }
      entry.value_end = s_.pos;
    }

    s_.pos = entry.value_end + 1;
    const std::optional<std::size_t> separator = search(s_.pos, ',', '}', '}', true);
    if (!separator) {
      s_.finished = true;
      failure_ = WalkEnd::no_separator;
      return std::nullopt;
    }
    // After a comma the walk goes on behind it. After a closing brace it jumps to the end, so a
    // second object in the same text is not read.
    s_.pos = text_[*separator] == ',' ? *separator + 1 : len_;

    const std::string_view raw = text_.substr(entry.value_begin, entry.value_end - entry.value_begin);
    if (entry.has_backslash) {
      // Decoding comes after the position has moved on, so a value that fails to decode does not
      // disturb the rest of the walk.
      entry.value = unescape_value(raw);
    } else {
      entry.value = std::string(raw);
    }
    // The state is saved past the separator, which is exactly where the next scan begins.
    entry.after = s_;
    return entry;
  }

  std::string_view text_;
  std::size_t len_;
  ScanState s_;
  WalkEnd failure_ = WalkEnd::no_opening_brace;
};

}  // namespace

ModelWalk walk(std::string_view text) { return Walker(text).run(); }

const char* walk_end_name(WalkEnd end) {
  switch (end) {
    case WalkEnd::no_opening_brace:
      return "no_opening_brace";
    case WalkEnd::text_consumed:
      return "text_consumed";
    case WalkEnd::brace_in_quote_search:
      return "brace_in_quote_search";
    case WalkEnd::end_in_quote_search:
      return "end_in_quote_search";
    case WalkEnd::no_colon:
      return "no_colon";
    case WalkEnd::unclosed_value:
      return "unclosed_value";
    case WalkEnd::newline_in_escape:
      return "newline_in_escape";
    case WalkEnd::no_separator:
      return "no_separator";
  }
  // Reached just for a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new reason is left out.
  return "?";
}

}  // namespace korvath::fuzz::model
