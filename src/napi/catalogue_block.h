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
inline constexpr std::size_t kEntryNumbers = 9;
inline constexpr std::size_t kNodeNumbers = 3;
inline constexpr std::size_t kProblemNumbers = 5;

// How many numbers the block of `read` holds.
[[nodiscard]] inline std::size_t block_numbers(const parser::CatalogueRead& read) noexcept {
  return read.entries.size() * kEntryNumbers + read.nodes.size() * kNodeNumbers +
         read.problems.size() * kProblemNumbers;
}

struct TextPools {
  core::String one_byte;         // ASCII texts
  core::Vector<char16_t> utf16;  // every other text, as UTF-16
};

// Lays `read` out into `numbers` (room for block_numbers(read)) and `pools`.
void lay_out_block(const parser::CatalogueRead& read, std::uint32_t* numbers, TextPools& pools);

}  // namespace korvath::napi
