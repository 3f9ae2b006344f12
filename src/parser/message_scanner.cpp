#include "parser/message_scanner.h"

#include <bit>

// The walk's fields are copied in and out once per entry. GCC would merge neighbouring 8-byte
// loads of them into 16-byte ones, which cannot be forwarded from the 8-byte stores that the
// previous entry made, and each stalls for longer than the whole search it feeds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace korvath::parser {

namespace {

constexpr char kClosingBrace = '}';
constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr char kComma = ',';
constexpr char kNewline = '\n';
constexpr std::uint64_t kBlockSize = util::kByteClassBlockSize;
constexpr std::uint64_t kBlockMask = ~(kBlockSize - 1);

// The search sets, as picks from a block's masks.
constexpr auto kOpeningBraceSet = [](const util::ByteClasses& c) { return c.opening_brace; };
constexpr auto kQuoteOrClosingBraceSet = [](const util::ByteClasses& c) { return c.quote | c.closing_brace; };
constexpr auto kColonSet = [](const util::ByteClasses& c) { return c.colon; };
constexpr auto kQuoteOrBackslashSet = [](const util::ByteClasses& c) { return c.quote | c.backslash; };
constexpr auto kCommaOrClosingBraceSet = [](const util::ByteClasses& c) { return c.comma | c.closing_brace; };

// Bytes in the UTF-8 sequence that starts with `lead`. A byte that starts no sequence can only
// appear in text that is not UTF-8; it counts as one so that the walk still moves forward.
constexpr std::uint64_t sequence_length(unsigned char lead) noexcept {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// Where the escape walk of a value stopped: at its closing quote, at a newline (which ends the
// walk), or at the end of the text; `pos` is where it stands then.
struct EscapeWalk {
  enum Outcome : std::uint32_t { kClosed, kNewline, kEnd };
  std::uint64_t pos;
  Outcome outcome;
};

// From the value's first backslash at `pos` on, byte by byte: a quote closes the value only
// after an even run of backslashes. Kept out of line, and apart from the walk's state so that
// the state stays in registers: most values never get here.
[[gnu::noinline]] EscapeWalk walk_escapes(const char* source, std::uint64_t len, std::uint64_t pos) noexcept {
  bool escaped = false;
  for (;;) {
    const char byte = source[pos];
    if (byte == kNewline) return {pos, EscapeWalk::kNewline};
    if (byte == kQuote && !escaped) return {pos, EscapeWalk::kClosed};
    escaped = byte == kBackslash && !escaped;
    const std::uint64_t step = sequence_length(static_cast<unsigned char>(byte));
    // A sequence cut short by the end of the text is stepped over only up to the end.
    if (step >= len - pos) return {len, EscapeWalk::kEnd};
    pos += step;
  }
}

}  // namespace

#define KORVATH_STEP_INLINE [[gnu::always_inline]] inline

struct MessageScanner::Walk {
  const char* source;
  std::uint64_t len;
  std::uint64_t pos;
  std::uint64_t line_no;
  std::uint64_t line_start;
  std::uint64_t block_begin;
  bool finished;
  util::ByteClasses* classes;
  util::ClassifyBlockFn classify;

  explicit Walk(MessageScanner& scanner) noexcept
      : source(scanner.source_),
        len(scanner.len_),
        pos(scanner.pos_),
        line_no(scanner.line_no_),
        line_start(scanner.line_start_),
        block_begin(scanner.block_begin_),
        finished(scanner.finished_),
        classes(&scanner.classes_),
        classify(scanner.classify_) {}

  void store(MessageScanner& scanner) const noexcept {
    scanner.pos_ = pos;
    scanner.line_no_ = line_no;
    scanner.line_start_ = line_start;
    scanner.block_begin_ = block_begin;
    scanner.finished_ = finished;
  }

  // Makes *classes describe the block that holds `from`, and answers where that block starts.
  KORVATH_STEP_INLINE std::uint64_t block_of(std::uint64_t from) noexcept {
    const std::uint64_t block = from & kBlockMask;
    if (block != block_begin) {
      classify(source + block, source + len, *classes);
      block_begin = block;
    }
    return block;
  }

  // Index of the first byte of the set that `targets` picks from a block's masks, at or after
  // `from`, or len when there is none. Newlines on the way are counted and passed over, as if
  // the search resumed after each with the same set.
  template <class Targets>
  KORVATH_STEP_INLINE std::uint64_t find_counting_newlines(std::uint64_t from, Targets targets) noexcept {
    if (from >= len) [[unlikely]]
      return len;
    std::uint64_t block = block_of(from);
    std::uint64_t live = ~std::uint64_t{0} << (from - block);
    for (;;) {
      const std::uint64_t hits = targets(*classes) & live;
      const std::uint64_t first_hit = hits & (0 - hits);
      // Only the newlines before the first hit are passed: first_hit - 1 keeps the bits below it,
      // and all of them when there is no hit.
      std::uint64_t newlines = classes->newline & live & (first_hit - 1);
      if (newlines != 0) [[unlikely]] {
        line_start = block + kBlockSize - static_cast<std::uint64_t>(std::countl_zero(newlines));
        // Usually one newline: clearing bits beats a popcount call on CPUs without the instruction.
        do {
          ++line_no;
          newlines &= newlines - 1;
        } while (newlines != 0);
      }
      if (hits != 0) [[likely]] return block + static_cast<std::uint64_t>(std::countr_zero(hits));
      block += kBlockSize;
      if (block >= len) return len;
      block_of(block);
      live = ~std::uint64_t{0};
    }
  }

  // The same search for a set without the newline: newlines on the way are not counted.
  template <class Targets>
  KORVATH_STEP_INLINE std::uint64_t find_first(std::uint64_t from, Targets targets) noexcept {
    if (from >= len) [[unlikely]]
      return len;
    std::uint64_t block = block_of(from);
    std::uint64_t hits = targets(*classes) & (~std::uint64_t{0} << (from - block));
    while (hits == 0) {
      block += kBlockSize;
      if (block >= len) return len;
      block_of(block);
      hits = targets(*classes);
    }
    return block + static_cast<std::uint64_t>(std::countr_zero(hits));
  }

  // Index just after the next quote (never 0); 0 (and the walk over) at a closing brace or the end.
  KORVATH_STEP_INLINE std::uint64_t next_quote() noexcept {
    const std::uint64_t found = find_counting_newlines(pos, kQuoteOrClosingBraceSet);
    if (found == len) [[unlikely]] {
      finished = true;
      return 0;
    }
    if (source[found] == kClosingBrace) [[unlikely]] {
      pos = len;
      finished = true;
      return 0;
    }
    pos = found + 1;
    return pos;
  }

  // Moves past the next colon, the only target the walk ever gives; false (and the walk over)
  // when there is none.
  KORVATH_STEP_INLINE bool skip_past_colon() noexcept {
    const std::uint64_t found = find_counting_newlines(pos, kColonSet);
    if (found == len) [[unlikely]] {
      finished = true;
      return false;
    }
    pos = found + 1;
    return true;
  }

  // Finds the closing quote of the value that starts at pos, honouring backslash parity.
  KORVATH_STEP_INLINE bool scan_value(std::uint64_t& value_end, bool& has_backslash) noexcept {
    // Newline is deliberately not searched for here: a value without escapes costs one search.
    const std::uint64_t first = find_first(pos, kQuoteOrBackslashSet);
    if (first == len) [[unlikely]]
      return false;
    pos = first;
    has_backslash = source[first] != kQuote;
    if (!has_backslash) [[likely]] {
      value_end = first;
      return true;
    }
    const EscapeWalk walked = walk_escapes(source, len, first);
    pos = walked.pos;
    if (walked.outcome == EscapeWalk::kClosed) {
      value_end = walked.pos;
      return true;
    }
    if (walked.outcome == EscapeWalk::kNewline) finished = true;
    return false;
  }

  // One entry: key, colon, value, separator; false at the first step that finds nothing.
  KORVATH_STEP_INLINE bool scan_entry(RawEntry& entry) noexcept {
    const std::uint64_t key_begin = next_quote();
    if (key_begin == 0) return false;
    // Keys know no escapes: the first quote after the opening one closes the key.
    const std::uint64_t after_key = next_quote();
    if (after_key == 0) return false;
    if (!skip_past_colon()) return false;
    const std::uint64_t value_begin = next_quote();
    if (value_begin == 0) return false;
    // Taken now: the value scan does not count the newlines it passes.
    const std::uint64_t value_line = line_no;
    const std::uint64_t value_col = value_begin - line_start;
    std::uint64_t value_end = 0;
    bool has_backslash = false;
    if (!scan_value(value_end, has_backslash)) return false;
    if (!skip_separator(value_end)) return false;
    entry.key = std::string_view(source + key_begin, after_key - 1 - key_begin);
    entry.raw_value = std::string_view(source + value_begin, value_end - value_begin);
    entry.has_backslash = has_backslash;
    entry.line = value_line;
    entry.col = value_col;
    return true;
  }

  // Moves past the comma after a value, or to the end at a closing brace; false (and the walk
  // over) when neither follows.
  KORVATH_STEP_INLINE bool skip_separator(std::uint64_t value_end) noexcept {
    pos = value_end + 1;
    const std::uint64_t found = find_counting_newlines(pos, kCommaOrClosingBraceSet);
    if (found == len) [[unlikely]] {
      finished = true;
      return false;
    }
    pos = source[found] == kComma ? found + 1 : len;
    return true;
  }
};

MessageScanner::MessageScanner(std::string_view source) noexcept
    : source_(source.data()), len_(source.size()), classify_(util::chosen_classify_block()) {
  Walk walk(*this);
  const std::uint64_t brace = walk.find_counting_newlines(0, kOpeningBraceSet);
  if (brace < len_) {
    walk.pos = brace + 1;
    walk.finished = false;
  }
  walk.store(*this);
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
  std::optional<RawEntry> entry(std::in_place);
  if (finished_ || pos_ >= len_ || !scan_entry(*entry)) {
    finished_ = true;
    entry.reset();
  }
  return entry;
}

bool MessageScanner::scan_entry(RawEntry& entry) noexcept {
  Walk walk(*this);
  const bool complete = walk.scan_entry(entry);
  walk.store(*this);
  return complete;
}

}  // namespace korvath::parser
