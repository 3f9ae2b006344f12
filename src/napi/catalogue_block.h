#pragma once
// The block of one readCatalogue call: what the walk found, laid out as the entries script
// (src/napi/catalogue_entries.js) reads it. Numbers go into memory the caller provides (an
// ArrayBuffer's); texts are places in one of three strings: the catalogue's text itself (for
// every member name and value that holds no escape, which is nearly all of them), and two
// pools of decoded texts, one-byte and UTF-16, each handed to the host as one string.

#include <cstddef>
#include <cstdint>
#include <string_view>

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
  // Whether the catalogue's text is ASCII, which the host then takes as one byte per character.
  bool source_is_ascii = true;
  core::String one_byte;         // decoded ASCII texts
  core::Vector<char16_t> utf16;  // every other decoded text, as UTF-16
};

// Lays `read`, a walk of `source`, out into `numbers` (room for block_numbers(read)) and `pools`.
void lay_out_block(std::string_view source, const parser::CatalogueRead& read, std::uint32_t* numbers,
                   TextPools& pools);

}  // namespace korvath::napi
