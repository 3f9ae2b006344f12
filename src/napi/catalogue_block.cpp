// The layout of a readCatalogue block; catalogue_entries.js reads the same layout.
#include "napi/catalogue_block.h"

#include <cstring>
#include <string_view>

#include "core/utf8_to_utf16.h"

namespace korvath::napi {

namespace {

constexpr std::uint32_t kUtf16Pool = 0x8000'0000;

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080;

// How many more bytes than UTF-16 units the UTF-8 bytes of `word` are (zero bytes count as
// ASCII): one per continuation byte, less one per four-byte lead, whose character takes two
// units. Shifting left by k brings bit 7-k of each byte to its bit 7 (what crosses into the
// next byte lands below it and is masked off); a multiply sums the flags into the top byte,
// so that no popcount instruction is assumed.
constexpr std::uint32_t surplus_of(std::uint64_t word) noexcept {
  const auto count = [](std::uint64_t flags) { return ((flags >> 7) * 0x0101'0101'0101'0101) >> 56; };
  const std::uint64_t continuation = word & ~(word << 1) & kHighBits;
  const std::uint64_t four_byte_lead = word & (word << 1) & (word << 2) & (word << 3) & kHighBits;
  return static_cast<std::uint32_t>(count(continuation) - count(four_byte_lead));
}

// Byte offsets of the catalogue's text (at character boundaries) as UTF-16 offsets: the
// offset less the surplus of the bytes before it. One pass over the text keeps, for each
// 8-byte word that holds a character beyond ASCII, the surplus up to its end (catalogues in
// English have a few such words, others one per word or so); a cursor, asked offsets in
// increasing order, steps over them and completes the count from the bytes of the offset's
// own word. A text that is all ASCII needs none of it.
class UnitOffsets {
 public:
  explicit UnitOffsets(const TextPools& pools) : text_(pools.source), ascii_(pools.ascii_source) {
    if (ascii_) return;
    // Room for every word, so that the pass never grows the list; the pages of what goes
    // unused are never touched.
    wide_words_.reserve(text_.size() / 8 + 1);
    std::uint32_t surplus = 0;
    for (std::size_t at = 0; at < text_.size(); at += 8) {
      if (const std::uint64_t word = word_at(at); (word & kHighBits) != 0) {
        surplus += surplus_of(word);
        wide_words_.push_back({static_cast<std::uint32_t>(at / 8), surplus});
      }
    }
  }

  class Cursor {
   public:
    explicit Cursor(const UnitOffsets& offsets) noexcept : offsets_(offsets) {}
    [[nodiscard]] std::size_t at(std::size_t offset) noexcept {
      if (offsets_.ascii_) return offset;
      const core::Vector<WideWord>& wide = offsets_.wide_words_;
      const std::size_t word = offset / 8;
      while (next_ < wide.size() && wide[next_].word < word) surplus_ = wide[next_++].surplus;
      std::uint32_t surplus = surplus_;
      if (const std::size_t before = offset % 8; before != 0 && next_ < wide.size() && wide[next_].word == word) {
        surplus += surplus_of(offsets_.word_at(word * 8) & ((std::uint64_t{1} << (8 * before)) - 1));
      }
      return offset - surplus;
    }

   private:
    const UnitOffsets& offsets_;
    std::size_t next_ = 0;
    std::uint32_t surplus_ = 0;
  };

 private:
  struct WideWord {
    std::uint32_t word;     // the word's index (its offset / 8)
    std::uint32_t surplus;  // bytes less units of the text up to the word's end
  };

  // The eight bytes of the text at `at`, zeros beyond its end.
  [[nodiscard]] std::uint64_t word_at(std::size_t at) const noexcept {
    std::uint64_t word = 0;
    if (at + 8 <= text_.size()) {
      std::memcpy(&word, text_.data() + at, 8);  // a fixed size, so that it is one load
    } else {
      std::memcpy(&word, text_.data() + at, text_.size() - at);
    }
    return word;
  }

  std::string_view text_;
  bool ascii_;
  core::Vector<WideWord> wide_words_;
};

// Puts `text` in the UTF-16 pool and writes its start and its length (the top bit naming the
// pool) to `out`.
void pool_text(TextPools& pools, std::string_view text, std::uint32_t* out) {
  const std::size_t start = pools.utf16.size();
  pools.utf16.resize(start + text.size());  // no character takes more UTF-16 units than UTF-8 bytes
  std::size_t units =
      core::utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), pools.utf16.data() + start);
  // The walk's texts are UTF-8: the text block was checked, and escapes decode to scalar values.
  if (units == core::kInvalidUtf8) units = 0;
  pools.utf16.resize(start + units);
  out[0] = static_cast<std::uint32_t>(start);
  out[1] = static_cast<std::uint32_t>(units) | kUtf16Pool;
}

// Writes the place of `text` to `out`: its units in the source when the walk did not decode
// it (a view into the source, which `cursor` reaches in order), else its place in the pool.
void place_text(TextPools& pools, UnitOffsets::Cursor& cursor, std::string_view text, std::uint32_t* out) {
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(pools.source.data());
  if (text.data() == nullptr || at < begin || at - begin > pools.source.size()) {
    pool_text(pools, text, out);
    return;
  }
  const std::size_t start = cursor.at(at - begin);
  out[0] = static_cast<std::uint32_t>(start);
  out[1] = static_cast<std::uint32_t>(cursor.at(at - begin + text.size()) - start);
}

}  // namespace

bool narrow_places(const parser::CatalogueRead& read) noexcept {
  // Lines only grow, and an end column is its token's largest.
  std::uint32_t largest = read.entries.empty() ? 0 : read.entries.back().value_token.line;
  for (const parser::CatalogueItem& entry : read.entries) {
    const std::uint32_t value_end = entry.value_token.col + entry.value_token.size;
    const std::uint32_t key_end = entry.key_token.col + entry.key_token.size;
    largest |= value_end | key_end | entry.key_token.line;
  }
  return largest <= 0xFFFF;
}

void lay_out_block(const parser::CatalogueRead& read, std::uint32_t* numbers, void* places, bool narrow,
                   TextPools& pools) {
  const UnitOffsets offsets(pools);
  UnitOffsets::Cursor values(offsets);
  auto* narrow_out = static_cast<std::uint16_t*>(places);
  auto* wide_out = static_cast<std::uint32_t*>(places);
  for (const parser::CatalogueItem& entry : read.entries) {
    numbers[0] = entry.node;
    place_text(pools, values, entry.value, numbers + 1);
    numbers += kEntryNumbers;
    const std::uint32_t place[kEntryPlaces] = {
        entry.value_token.line, entry.value_token.col, entry.value_token.col + entry.value_token.size,
        entry.key_token.line,   entry.key_token.col,   entry.key_token.col + entry.key_token.size};
    if (narrow) {
      for (std::size_t i = 0; i < kEntryPlaces; ++i) narrow_out[i] = static_cast<std::uint16_t>(place[i]);
      narrow_out += kEntryPlaces;
    } else {
      for (std::size_t i = 0; i < kEntryPlaces; ++i) wide_out[i] = place[i];
      wide_out += kEntryPlaces;
    }
  }
  UnitOffsets::Cursor names(offsets);
  for (const parser::PathNode& node : read.nodes) {
    numbers[0] = node.parent;
    if (node.is_element()) {
      numbers[1] = node.index;
      numbers[2] = parser::kNoNode;
    } else {
      place_text(pools, names, node.name, numbers + 1);
    }
    numbers += kNodeNumbers;
  }
  for (const parser::CatalogueProblem& problem : read.problems) {
    numbers[0] = problem.kind == parser::ProblemKind::not_a_string ? 0 : 1;
    numbers[1] = problem.line;
    numbers[2] = problem.col;
    pool_text(pools, problem.message, numbers + 3);
    numbers += kProblemNumbers;
  }
}

}  // namespace korvath::napi
