#include "parser/message_scanner.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "core/classify_block.h"
#include "core/vector_paths.h"
#include "core/vectors.h"

// The walk's fields are copied in and out once per entry. GCC would merge neighbouring 8-byte
// loads of them into 16-byte ones, which cannot be forwarded from the 8-byte stores that the
// previous entry made, and each stalls for longer than the whole search it feeds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace korvath::parser {

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr char kNewline = '\n';
constexpr std::uint64_t kBlockSize = core::kByteClassBlockSize;
constexpr std::uint64_t kBlockMask = ~(kBlockSize - 1);
constexpr std::uint64_t kAll = ~std::uint64_t{0};

// The search sets, as picks from a block's masks.
constexpr auto kOpeningBraceSet = [](const core::ByteClasses& c) { return c.opening_brace; };
constexpr auto kQuoteOrClosingBraceSet = [](const core::ByteClasses& c) { return c.quote | c.closing_brace; };
constexpr auto kColonSet = [](const core::ByteClasses& c) { return c.colon; };
constexpr auto kQuoteOrBackslashSet = [](const core::ByteClasses& c) { return c.quote | c.backslash; };
constexpr auto kCommaOrClosingBraceSet = [](const core::ByteClasses& c) { return c.comma | c.closing_brace; };
constexpr auto kEscapeWalkSet = [](const core::ByteClasses& c) { return c.quote | c.backslash | c.newline; };

// Bytes in the UTF-8 sequence that starts with `lead`; a byte that starts no sequence counts
// as one.
constexpr std::uint64_t sequence_length(unsigned char lead) noexcept {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// Whether a walk from character to character, started at `from`, could step over `next`: only a
// sequence that starts in the three bytes before it and is longer than its distance to it can,
// and in UTF-8 none does. So the escape walk may go from one quote, backslash or newline to the
// next by the masks alone; it asserts this (in builds with assertions, hence maybe unused).
[[nodiscard, maybe_unused]] inline bool may_step_over(const char* source, std::uint64_t from,
                                                      std::uint64_t next) noexcept {
  for (std::uint64_t distance = 1; distance <= 3 && distance <= next - from; ++distance)
    if (sequence_length(static_cast<unsigned char>(source[next - distance])) > distance) return true;
  return false;
}

}  // namespace

#define KORVATH_STEP_INLINE [[gnu::always_inline]] inline

// The search position is kept twice: as the index `pos` that the fields report, and as the
// cursor (`block`, `live`) that the searches use: the classified block that holds pos (or ends
// at it) and the mask of its bits from pos on. A hit at bit b moves the cursor to the bits above
// b with two instructions, and the index is only worked out where an entry needs it.
// `Vectors` is the trait of the walk's path, whose kernel classifies full blocks inline; void
// for a walk compiled for no path, which classifies through the path's classifier.
template <class Vectors>
struct ScanWalk {
  const char* source;
  std::uint64_t len;
  std::uint64_t pos;
  std::uint64_t line_no;
  std::uint64_t line_start;
  std::uint64_t block;
  std::uint64_t live;
  bool finished;
  core::ByteClasses* classes;
  core::ClassifyBlockFn classify;

  explicit ScanWalk(MessageScanner& scanner) noexcept
      : source(scanner.source_),
        len(scanner.len_),
        pos(scanner.pos_),
        line_no(scanner.line_no_),
        line_start(scanner.line_start_),
        block(scanner.block_begin_),
        live(scanner.live_),
        finished(scanner.finished_),
        classes(&scanner.classes_),
        classify(scanner.classify_) {}

  void store(MessageScanner& scanner) const noexcept {
    scanner.pos_ = pos;
    scanner.line_no_ = line_no;
    scanner.line_start_ = line_start;
    scanner.block_begin_ = block;
    scanner.live_ = live;
    scanner.finished_ = finished;
  }

  // Points the cursor at `index` (at most len), classifying its block when it is another one.
  KORVATH_STEP_INLINE void seek(std::uint64_t index) noexcept {
    const std::uint64_t target = index & kBlockMask;
    if (target != block) {
      classify_at(target);
      block = target;
    }
    live = kAll << (index - target);
  }

  // Moves the cursor to the next block; false when the text ends first.
  KORVATH_STEP_INLINE bool next_block() noexcept {
    block += kBlockSize;
    if (block >= len) [[unlikely]] {
      block -= kBlockSize;
      live = 0;
      return false;
    }
    classify_at(block);
    live = kAll;
    return true;
  }

  // Classifies the block at `at` (below len): a full one inline, the last, short one through
  // the path's classifier, which pads it.
  KORVATH_STEP_INLINE void classify_at(std::uint64_t at) noexcept {
    if constexpr (!std::is_void_v<Vectors>) {
      if (len - at >= kBlockSize) [[likely]] {
        core::classify_full_block<Vectors>(source + at, *classes);
        return;
      }
    }
    classify(source + at, source + len, *classes);
  }

  // The bit of the first byte of the set that `targets` picks from the cursor on, with the cursor
  // moved past it, or 0 (the cursor at the end of the text) when there is none. Newlines on the
  // way are counted and passed over, as if the search resumed after each with the same set.
  template <bool kCountsNewlines, class Targets>
  KORVATH_STEP_INLINE std::uint64_t find(Targets targets) noexcept {
    for (;;) {
      const std::uint64_t hits = targets(*classes) & live;
      const std::uint64_t first_hit = hits & (0 - hits);
      if constexpr (kCountsNewlines) {
        // Only the newlines before the first hit are passed: first_hit - 1 keeps the bits below
        // it, and all of them when there is no hit.
        std::uint64_t newlines = classes->newline & live & (first_hit - 1);
        if (newlines != 0) [[unlikely]] {
          line_start = block + kBlockSize - static_cast<std::uint64_t>(std::countl_zero(newlines));
          // Usually one newline: clearing bits beats a popcount call on CPUs without the instruction.
          do {
            ++line_no;
            newlines &= newlines - 1;
          } while (newlines != 0);
        }
      }
      if (first_hit != 0) [[likely]] {
        live = 0 - (first_hit << 1);  // the bits above the hit; none after bit 63
        return first_hit;
      }
      if (!next_block()) return 0;
    }
  }

  [[nodiscard]] KORVATH_STEP_INLINE std::uint64_t index_of(std::uint64_t bit) const noexcept {
    return block + static_cast<std::uint64_t>(std::countr_zero(bit));
  }

  // Moves past the next quote and answers the index just after it in `after`; false (and the
  // walk over) at a closing brace or the end.
  KORVATH_STEP_INLINE bool next_quote(std::uint64_t& after) noexcept {
    const std::uint64_t hit = find<true>(kQuoteOrClosingBraceSet);
    if (hit == 0) [[unlikely]] {
      finished = true;  // pos stays where the search began
      return false;
    }
    if ((hit & classes->closing_brace) != 0) [[unlikely]] {
      pos = len;
      finished = true;
      return false;
    }
    after = index_of(hit) + 1;
    pos = after;
    return true;
  }

  // Moves past the quote that closes the key that starts at pos, the first one after an even
  // run of backslashes, and answers the index just after it in `after`; false (and the walk
  // over) at the end of the text. A closing brace is part of the key, and newlines in it count.
  KORVATH_STEP_INLINE bool close_key(std::uint64_t& after) noexcept {
    for (;;) {
      const std::uint64_t hit = find<true>(kQuoteOrBackslashSet);
      if (hit == 0) [[unlikely]] {
        finished = true;  // pos stays where the search began
        return false;
      }
      if ((hit & classes->backslash) == 0) [[likely]] {
        after = index_of(hit) + 1;
        pos = after;
        return true;
      }
      pass_escaped_byte(hit);
    }
  }

  // The byte after the backslash at `hit` belongs to the key, whatever it is: a quote or a
  // backslash there is passed over, and a newline is left to the search, which counts it.
  KORVATH_STEP_INLINE void pass_escaped_byte(std::uint64_t hit) noexcept {
    const std::uint64_t next = hit << 1;
    if (next != 0) [[likely]] {
      live &= ~(next & (classes->quote | classes->backslash));
      return;
    }
    const std::uint64_t at = block + kBlockSize;  // the backslash is the last byte of its block
    if (at < len && (source[at] == kQuote || source[at] == kBackslash)) seek(at + 1);
  }

  // Moves past the next colon; false (and the walk over) when there is none.
  KORVATH_STEP_INLINE bool skip_past_colon() noexcept {
    const std::uint64_t hit = find<true>(kColonSet);
    if (hit == 0) [[unlikely]] {
      finished = true;
      return false;
    }
    pos = index_of(hit) + 1;
    return true;
  }

  // Finds the closing quote of the value that starts at pos, honouring backslash parity.
  KORVATH_STEP_INLINE bool scan_value(std::uint64_t& value_end, bool& has_backslash) noexcept {
    // Newline is deliberately not searched for here: a value without escapes costs one search.
    const std::uint64_t hit = find<false>(kQuoteOrBackslashSet);
    if (hit == 0) [[unlikely]]
      return false;  // pos stays at the value's first byte
    const std::uint64_t first = index_of(hit);
    has_backslash = (hit & classes->backslash) != 0;
    if (!has_backslash) [[likely]] {
      pos = first;
      value_end = first;
      return true;
    }
    return walk_escapes_by_masks(first, value_end);
  }

  // The escape walk from the value's first backslash at `first`: a quote closes the value only
  // after an even run of backslashes, and a newline ends the walk. It goes from one quote,
  // backslash or newline to the next with the masks; the ordinary characters between two of
  // them only clear the parity.
  KORVATH_STEP_INLINE bool walk_escapes_by_masks(std::uint64_t first, std::uint64_t& value_end) noexcept {
    std::uint64_t at = first;  // a quote, backslash or newline: a character of one byte
    bool escaped = false;
    for (;;) {
      const char byte = source[at];
      if (byte == kNewline) {
        pos = at;
        finished = true;
        return false;
      }
      if (byte == kQuote && !escaped) {
        pos = at;
        value_end = at;
        return true;
      }
      escaped = byte == kBackslash && !escaped;
      if (len - at <= 1) {
        pos = len;  // the walk steps off the end of the text
        return false;
      }
      const std::uint64_t hit = find<false>(kEscapeWalkSet);  // the cursor stands just after `at`
      if (hit == 0) {
        pos = len;  // nothing but ordinary characters up to the end
        return false;
      }
      const std::uint64_t next = index_of(hit);
      if (next != at + 1) {
        assert(!may_step_over(source, at + 1, next) && "the scanner's text is valid UTF-8");
        escaped = false;
      }
      at = next;
    }
  }

  // Moves past the comma after a value, or to the end at a closing brace; false (and the walk
  // over) when neither follows.
  KORVATH_STEP_INLINE bool skip_separator(std::uint64_t value_end) noexcept {
    pos = value_end + 1;
    const std::uint64_t hit = find<true>(kCommaOrClosingBraceSet);
    if (hit == 0) [[unlikely]] {
      finished = true;
      return false;
    }
    pos = (hit & classes->closing_brace) != 0 ? len : index_of(hit) + 1;
    return true;
  }

  // Up to `capacity` entries into `out`, the walk's fields read once and written back once;
  // a short batch latches the end.
  KORVATH_STEP_INLINE static std::size_t scan_batch(MessageScanner& scanner, RawEntry* out,
                                                    std::size_t capacity) noexcept {
    ScanWalk walk(scanner);
    std::size_t count = 0;
    while (count < capacity) {
      if (walk.finished || walk.pos >= walk.len || !walk.scan_entry(out[count])) {
        walk.finished = true;
        break;
      }
      ++count;
    }
    walk.store(scanner);
    return count;
  }

  // One entry: key, colon, value, separator; false at the first step that finds nothing.
  KORVATH_STEP_INLINE bool scan_entry(RawEntry& entry) noexcept {
    std::uint64_t key_begin;
    if (!next_quote(key_begin)) return false;
    // The key is cut verbatim: its escapes only decide which quote closes it.
    std::uint64_t after_key;
    if (!close_key(after_key)) return false;
    if (!skip_past_colon()) return false;
    std::uint64_t value_begin;
    if (!next_quote(value_begin)) return false;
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
};

namespace {

#define KORVATH_DEFINE_SCAN(name, Vectors)                                                           \
  KORVATH_PATH_TARGET_##name std::size_t scan_entries_##name(MessageScanner& scanner, RawEntry* out, \
                                                             std::size_t capacity) noexcept {        \
    return ScanWalk<Vectors>::scan_batch(scanner, out, capacity);                                    \
  }
KORVATH_FOR_EACH_VECTOR_PATH(KORVATH_DEFINE_SCAN)
#undef KORVATH_DEFINE_SCAN

constexpr MessageScanner::ScanPath kScanPaths[] = {
#define KORVATH_SCAN_PATH(name, Vectors) {#name, Vectors::supported, scan_entries_##name},
    KORVATH_FOR_EACH_VECTOR_PATH(KORVATH_SCAN_PATH)
#undef KORVATH_SCAN_PATH
};

// The classifier of the scan path `path`, for the blocks that its walk does not classify
// inline: the entry of byte_class_paths() at the same place.
core::ClassifyBlockFn classifier_of(const MessageScanner::ScanPath& path) noexcept {
  return core::byte_class_paths()[static_cast<std::size_t>(&path - kScanPaths)].function;
}

}  // namespace

MessageScanner::MessageScanner(std::string_view source) noexcept
    : MessageScanner(source, core::chosen_path<kScanPaths>()) {}

MessageScanner::MessageScanner(std::string_view source, std::string_view path) noexcept
    : MessageScanner(source, core::supported_path_named(scan_paths(), path)) {}

MessageScanner::MessageScanner(std::string_view source, const ScanPath& path) noexcept
    : source_(source.data()), len_(source.size()), classify_(classifier_of(path)), scan_entries_(path.function) {
  classify_(source_, source_ + len_, classes_);
  live_ = kAll;
  ScanWalk<void> walk(*this);
  const std::uint64_t hit = walk.template find<true>(kOpeningBraceSet);
  if (hit != 0) {
    walk.pos = walk.index_of(hit) + 1;
    walk.finished = false;
  }
  walk.store(*this);
}

std::size_t MessageScanner::next_raw_entries(RawEntry* out, std::size_t capacity) noexcept {
  return scan_entries_(*this, out, capacity);
}

std::span<const MessageScanner::ScanPath> MessageScanner::scan_paths() noexcept { return kScanPaths; }

const char* MessageScanner::chosen_scan_path() noexcept { return core::chosen_path<kScanPaths>().name; }

}  // namespace korvath::parser
