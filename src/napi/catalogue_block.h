#pragma once
// The block of one readCatalogue call: what the walk found, laid out as the entries script
// (src/napi/catalogue_entries.js) reads it. Numbers go into memory the caller provides (an
// ArrayBuffer's); texts into two pools, one-byte and UTF-16, each handed to the host as one
// string.

#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "parser/catalogue_walk.h"

namespace korvath::napi {

// Numbers per entry, per path node and per problem; the script names each one.
inline constexpr std::size_t kEntryNumbers = 3;
inline constexpr std::size_t kNodeNumbers = 3;
inline constexpr std::size_t kProblemNumbers = 5;
// An entry's six positions (line, col, endCol, keyLine, keyCol, keyEndCol) go in a second
// array, of 16-bit numbers when every one of the call fits, as in most catalogues.
inline constexpr std::size_t kEntryPlaces = 6;

// How many numbers the block of `read` holds.
[[nodiscard]] inline std::size_t block_numbers(const parser::CatalogueRead& read) noexcept {
  return read.entries.size() * kEntryNumbers + read.nodes.size() * kNodeNumbers +
         read.problems.size() * kProblemNumbers;
}

// Whether every position of `read`'s entries fits in 16 bits.
[[nodiscard]] bool narrow_places(const parser::CatalogueRead& read) noexcept;

struct TextPools {
  core::String one_byte;         // ASCII texts
  core::Vector<char16_t> utf16;  // every other text, as UTF-16
};

// Lays `read` out into `numbers` (room for block_numbers(read)), `places` (room for
// kEntryPlaces per entry, 16-bit numbers when `narrow`, else 32-bit) and `pools`.
void lay_out_block(const parser::CatalogueRead& read, std::uint32_t* numbers, void* places, bool narrow,
                   TextPools& pools);

}  // namespace korvath::napi
