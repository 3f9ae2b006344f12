#include "parser/message_scanner.h"

#include "util/byte_search.h"

namespace korvath::parser {

namespace {

constexpr char kOpeningBrace = '{';
constexpr char kClosingBrace = '}';
constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr char kColon = ':';
constexpr char kComma = ',';
constexpr char kNewline = '\n';

// Bytes in the UTF-8 sequence that starts with `lead`. A byte that starts no sequence can only
// appear in text that is not UTF-8; it counts as one so that the walk still moves forward.
constexpr std::uint64_t sequence_length(unsigned char lead) noexcept {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

}  // namespace

MessageScanner::MessageScanner(std::string_view source) noexcept : source_(source.data()), len_(source.size()) {
  const std::uint64_t brace = find_counting_newlines(0, kOpeningBrace);
  if (brace < len_) {
    pos_ = brace + 1;
    finished_ = false;
  }
}

std::optional<util::ParsedMessage> MessageScanner::next_entry() {
  const std::optional<RawEntry> raw = next_raw_entry();
  if (!raw) return std::nullopt;
  std::optional<util::ParsedMessage> message =
      util::build_parsed_message(raw->key, raw->raw_value, raw->has_backslash, raw->line, raw->col);
  // An entry the builder refuses (a malformed escape) ends the walk like any other that cannot be completed.
  if (!message) finished_ = true;
  return message;
}

std::optional<RawEntry> MessageScanner::next_raw_entry() noexcept {
  if (finished_ || pos_ >= len_) {
    finished_ = true;
    return std::nullopt;
  }
  std::optional<RawEntry> entry = scan_entry();
  if (!entry) finished_ = true;
  return entry;
}

std::optional<RawEntry> MessageScanner::scan_entry() noexcept {
  const std::optional<std::uint64_t> key_begin = next_quote();
  if (!key_begin) return std::nullopt;
  // Keys know no escapes: the first quote after the opening one closes the key.
  const std::optional<std::uint64_t> after_key = next_quote();
  if (!after_key) return std::nullopt;
  const std::uint64_t key_end = *after_key - 1;
  if (!skip_past(kColon)) return std::nullopt;
  const std::optional<std::uint64_t> value_begin = next_quote();
  if (!value_begin) return std::nullopt;
  // Taken now: the value scan does not count the newlines it passes.
  const std::uint64_t line = line_no_;
  const std::uint64_t col = *value_begin - line_start_;
  const std::optional<ValueEnd> value_end = scan_value();
  if (!value_end) return std::nullopt;
  if (!skip_separator(value_end->index)) return std::nullopt;
  return RawEntry{
      std::string_view(source_ + *key_begin, key_end - *key_begin),
      std::string_view(source_ + *value_begin, value_end->index - *value_begin),
      value_end->has_backslash,
      line,
      col,
  };
}

std::optional<std::uint64_t> MessageScanner::next_quote() noexcept {
  const std::uint64_t found = find_counting_newlines(pos_, kQuote, kClosingBrace);
  if (found == len_) {
    finished_ = true;
    return std::nullopt;
  }
  if (source_[found] == kClosingBrace) {
    pos_ = len_;
    finished_ = true;
    return std::nullopt;
  }
  pos_ = found + 1;
  return pos_;
}

bool MessageScanner::skip_past(char target) noexcept {
  const std::uint64_t found = find_counting_newlines(pos_, target);
  if (found == len_) {
    finished_ = true;
    return false;
  }
  pos_ = found + 1;
  return true;
}

std::optional<MessageScanner::ValueEnd> MessageScanner::scan_value() noexcept {
  const char* const end = source_ + len_;
  // Newline is deliberately not searched for here: a value without escapes costs one search.
  const char* const first = util::find_first_of2(source_ + pos_, end, kQuote, kBackslash);
  if (first == end) return std::nullopt;
  pos_ = static_cast<std::uint64_t>(first - source_);
  if (*first == kQuote) return ValueEnd{pos_, false};

  // From the first backslash on, a quote closes the value only after an even run of backslashes.
  bool escaped = false;
  for (;;) {
    const char byte = source_[pos_];
    if (byte == kNewline) {
      finished_ = true;
      return std::nullopt;
    }
    if (byte == kQuote && !escaped) return ValueEnd{pos_, true};
    escaped = byte == kBackslash && !escaped;
    const std::uint64_t step = sequence_length(static_cast<unsigned char>(byte));
    // A sequence cut short by the end of the text is stepped over only up to the end.
    if (step >= len_ - pos_) {
      pos_ = len_;
      return std::nullopt;
    }
    pos_ += step;
  }
}

bool MessageScanner::skip_separator(std::uint64_t value_end) noexcept {
  pos_ = value_end + 1;
  const std::uint64_t found = find_counting_newlines(pos_, kComma, kClosingBrace);
  if (found == len_) {
    finished_ = true;
    return false;
  }
  pos_ = source_[found] == kComma ? found + 1 : len_;
  return true;
}

void MessageScanner::count_newline(std::uint64_t index) noexcept {
  ++line_no_;
  line_start_ = index + 1;
}

std::uint64_t MessageScanner::find_counting_newlines(std::uint64_t from, char target) noexcept {
  const char* const end = source_ + len_;
  for (const char* at = source_ + from;; ++at) {
    at = util::find_first_of2(at, end, target, kNewline);
    if (at == end || *at != kNewline) return static_cast<std::uint64_t>(at - source_);
    count_newline(static_cast<std::uint64_t>(at - source_));
  }
}

std::uint64_t MessageScanner::find_counting_newlines(std::uint64_t from, char target_a, char target_b) noexcept {
  const char* const end = source_ + len_;
  for (const char* at = source_ + from;; ++at) {
    at = util::find_first_of3(at, end, target_a, target_b, kNewline);
    if (at == end || *at != kNewline) return static_cast<std::uint64_t>(at - source_);
    count_newline(static_cast<std::uint64_t>(at - source_));
  }
}

}  // namespace korvath::parser
