// The layout of a readCatalogue block; catalogue_entries.js reads the same layout.
#include "napi/catalogue_block.h"

#include <string_view>

#include "core/utf8_to_utf16.h"

namespace korvath::napi {

namespace {

constexpr std::uint32_t kUtf16Pool = 0x8000'0000;

// Puts `text` in a pool and writes its start and its length (the top bit naming the UTF-16
// pool) to `out`.
void place_text(TextPools& pools, std::string_view text, std::uint32_t* out) {
  if (core::is_ascii(text.data(), text.size())) {
    out[0] = static_cast<std::uint32_t>(pools.one_byte.size());
    out[1] = static_cast<std::uint32_t>(text.size());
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
  out[1] = static_cast<std::uint32_t>(units) | kUtf16Pool;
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
  pools.one_byte.reserve(read.entries.size() * 16);
  auto* narrow_out = static_cast<std::uint16_t*>(places);
  auto* wide_out = static_cast<std::uint32_t*>(places);
  for (const parser::CatalogueItem& entry : read.entries) {
    numbers[0] = entry.node;
    place_text(pools, entry.value, numbers + 1);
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
  for (const parser::PathNode& node : read.nodes) {
    numbers[0] = node.parent;
    if (node.is_element()) {
      numbers[1] = node.index;
      numbers[2] = parser::kNoNode;
    } else {
      place_text(pools, node.name, numbers + 1);
    }
    numbers += kNodeNumbers;
  }
  for (const parser::CatalogueProblem& problem : read.problems) {
    numbers[0] = problem.kind == parser::ProblemKind::not_a_string ? 0 : 1;
    numbers[1] = problem.line;
    numbers[2] = problem.col;
    place_text(pools, problem.message, numbers + 3);
    numbers += kProblemNumbers;
  }
}

}  // namespace korvath::napi
