#pragma once
// MessageScanner: one forward walk over a catalogue text, yielding its entries in source order.
//
// It reacts to seven bytes only (braces, quote, backslash, colon, comma, newline), finds each
// in masks of the 64-byte block it stands in (classified once per block), validates nothing and
// never fails: where the text stops making sense the walk ends. It borrows the text for its whole life and allocates
// nothing; keys and values leave it as views into the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/byte_classes.h"
#include "core/vector_paths.h"

namespace korvath::parser {

// The walk of one path (message_scanner.cpp).
template <class Vectors>
struct ScanWalk;

// One entry as cut from the text, before the entry builder sees it.
struct RawEntry {
  std::string_view key;        // bytes strictly between the key's quotes
  std::string_view raw_value;  // bytes strictly between the value's quotes, escapes intact
  bool has_backslash;          // whether raw_value holds a backslash
  std::uint64_t line;          // 1-based line of the value's opening quote
  std::uint64_t col;           // value's first byte minus the first byte of its line
};

class MessageScanner {
 public:
  // Starts a walk over `source` (valid UTF-8) just after its first opening brace; a text
  // without one gives a scanner that is already finished.
  explicit MessageScanner(std::string_view source) noexcept;

  // Scans up to `capacity` entries into `out` and answers how many, latching `finished_` when
  // it stops short. One per path of KORVATH_FOR_EACH_VECTOR_PATH (core/vector_paths.h), each
  // compiled for its path with the block classification inline.
  using ScanEntriesFn = std::size_t (*)(MessageScanner& scanner, RawEntry* out, std::size_t capacity) noexcept;

  // The compiled forms of the entry scan, widest first and the portable one last, in the order
  // of core::byte_class_paths(); a scanner runs the first that the CPU supports.
  using ScanPath = core::VectorPath<ScanEntriesFn>;
  [[nodiscard]] static std::span<const ScanPath> scan_paths() noexcept;
  // The name of the path that scanners run on this CPU.
  [[nodiscard]] static const char* chosen_scan_path() noexcept;

  // A scanner that runs the named path (one of scan_paths() that this CPU supports; else the
  // portable one), so that tests and benchmarks can hold each against the others.
  MessageScanner(std::string_view source, std::string_view path) noexcept;

  // The walk: up to `capacity` next entries into `out`, as views into the text; answers how
  // many. Fewer than `capacity` means the walk is over, and from then on it answers none. One
  // call keeps the walk's state in registers from entry to entry.
  [[nodiscard]] std::size_t next_raw_entries(RawEntry* out, std::size_t capacity) noexcept;

  // Where the walk stands: the byte index of the next byte to examine, the current 1-based
  // line, the index of that line's first byte, and whether the walk is over.
  [[nodiscard]] std::uint64_t pos() const noexcept { return pos_; }
  [[nodiscard]] std::uint64_t line_no() const noexcept { return line_no_; }
  [[nodiscard]] std::uint64_t line_start() const noexcept { return line_start_; }
  [[nodiscard]] bool finished() const noexcept { return finished_; }

 private:
  template <class Vectors>
  friend struct ScanWalk;

  MessageScanner(std::string_view source, const ScanPath& path) noexcept;

  const char* source_;
  std::uint64_t len_;
  std::uint64_t pos_ = 0;
  std::uint64_t line_no_ = 1;
  std::uint64_t line_start_ = 0;
  bool finished_ = true;
  // The classified block that holds pos_ (or ends at it): where it starts, the bits of its bytes
  // from pos_ on, its masks, and the classifier of the scan's path, fetched once (it classifies
  // the first block and the last, short one).
  std::uint64_t block_begin_ = 0;
  std::uint64_t live_ = 0;
  core::ByteClasses classes_{};
  core::ClassifyBlockFn classify_;
  ScanEntriesFn scan_entries_;
};

}  // namespace korvath::parser
