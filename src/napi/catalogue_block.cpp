// The layout of a readCatalogue block; catalogue_entries.js reads the same layout.
#include "napi/catalogue_block.h"

#include <cstring>
#include <string_view>

#include "core/utf8_to_utf16.h"

namespace korvath::napi {

namespace {

// The top two bits of a text's length say which string holds it.
constexpr std::uint32_t kInSource = 0;
constexpr std::uint32_t kInOneBytePool = 0x4000'0000;
constexpr std::uint32_t kInUtf16Pool = 0x8000'0000;

// UTF-16 offsets of byte offsets into a UTF-8 text, asked in increasing order (a smaller one
// starts the count again): the units before a byte are the bytes before it, less their
// continuation bytes, plus one for each four-byte character (which takes two units). Counted
// eight bytes at a time.
class Utf16Offsets {
 public:
  Utf16Offsets(std::string_view text, bool ascii) noexcept : text_(text), ascii_(ascii) {}

  [[nodiscard]] std::uint32_t at(std::size_t offset) noexcept {
    if (ascii_) return static_cast<std::uint32_t>(offset);
    if (offset < counted_) counted_ = behind_ = 0;
    constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080;
    for (; counted_ + 8 <= offset; counted_ += 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + counted_, 8);
      // Bit 7 of a byte is the byte's own; shifted up, bit 6, 5 and 4 land on it.
      const std::uint64_t continuation = w & ~(w << 1) & kHigh;
      const std::uint64_t four_byte_lead = w & (w << 1) & (w << 2) & (w << 3) & kHigh;
      behind_ += high_bits(continuation) - high_bits(four_byte_lead);
    }
    for (; counted_ < offset; ++counted_) {
      const auto byte = static_cast<unsigned char>(text_[counted_]);
      behind_ += (byte & 0xC0) == 0x80 ? 1 : byte >= 0xF0 ? -1 : 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(offset) - behind_);
  }

 private:
  // The number of bytes of `mask` whose bit 7 is set, when no other bit is.
  static std::int64_t high_bits(std::uint64_t mask) noexcept {
    return static_cast<std::int64_t>(((mask >> 7) * 0x0101'0101'0101'0101) >> 56);
  }

  std::string_view text_;
  bool ascii_;
  std::size_t counted_ = 0;  // the bytes counted so far
  std::int64_t behind_ = 0;  // how many fewer units than bytes they make
};

// Puts `text` in a pool and writes its start and its length (with its pool's bits) to `out`.
void place_decoded(TextPools& pools, std::string_view text, std::uint32_t* out) {
  if (core::is_ascii(text.data(), text.size())) {
    out[0] = static_cast<std::uint32_t>(pools.one_byte.size());
    out[1] = static_cast<std::uint32_t>(text.size()) | kInOneBytePool;
    pools.one_byte.append(text);
    return;
  }
  const std::size_t start = pools.utf16.size();
  pools.utf16.resize(start + text.size());  // no character takes more UTF-16 units than UTF-8 bytes
  std::size_t units =
      core::utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), pools.utf16.data() + start);
  // The walk's texts are UTF-8: the text block was checked, and escapes decode to scalar values.
  if (units == core::kInvalidUtf8) units = 0;
  pools.utf16.resize(start + units);
  out[0] = static_cast<std::uint32_t>(start);
  out[1] = static_cast<std::uint32_t>(units) | kInUtf16Pool;
}

// A token's text: its place in the source when it is the bytes between the token's quotes (no
// escape changed it), else in a pool.
void place_text(std::string_view source, Utf16Offsets& offsets, TextPools& pools, std::string_view text,
                const parser::TokenPlace& token, std::uint32_t* out) {
  if (text.data() == source.data() + token.begin + 1) {
    const std::uint32_t start = offsets.at(token.begin + 1);
    out[0] = start;
    out[1] = (offsets.at(token.begin + token.size - 1) - start) | kInSource;
    return;
  }
  place_decoded(pools, text, out);
}

}  // namespace

void lay_out_block(std::string_view source, const parser::CatalogueRead& read, std::uint32_t* numbers,
                   TextPools& pools) {
  pools.source_is_ascii = core::is_ascii(source.data(), source.size());
  Utf16Offsets offsets(source, pools.source_is_ascii);
  for (const parser::CatalogueItem& entry : read.entries) {
    numbers[0] = entry.node;
    numbers[1] = entry.value_token.line;
    numbers[2] = entry.value_token.col;
    numbers[3] = entry.value_token.col + entry.value_token.size;
    numbers[4] = entry.key_token.line;
    numbers[5] = entry.key_token.col;
    numbers[6] = entry.key_token.col + entry.key_token.size;
    place_text(source, offsets, pools, entry.value, entry.value_token, numbers + 7);
    numbers += kEntryNumbers;
  }
  for (const parser::PathNode& node : read.nodes) {
    numbers[0] = node.parent;
    if (node.is_element()) {
      numbers[1] = node.index;
      numbers[2] = parser::kNoNode;
    } else {
      place_text(source, offsets, pools, node.name, node.key, numbers + 1);
    }
    numbers += kNodeNumbers;
  }
  for (const parser::CatalogueProblem& problem : read.problems) {
    numbers[0] = problem.kind == parser::ProblemKind::not_a_string ? 0 : 1;
    numbers[1] = problem.line;
    numbers[2] = problem.col;
    place_decoded(pools, problem.message, numbers + 3);
    numbers += kProblemNumbers;
  }
}

}  // namespace korvath::napi
