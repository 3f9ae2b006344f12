#pragma once
// The structural walk of a nested catalogue: one pass over a JSON text that yields every string
// leaf at any depth, in source order, with its path, its decoded value and the places of its
// value's and key's tokens; and the problems a linter or an editor shows: values that are not
// strings, and the point where the text stops being JSON.
//
// The walk follows JSON (RFC 8259) strictly: whitespace is space, tab, CR and LF; an escape is
// one of \" \\ \/ \b \f \n \r \t \uXXXX; a string holds no byte below 0x20; numbers and the
// three literals are checked whole. On top of JSON it skips one UTF-8 byte order mark at the
// start, and it refuses an escaped lone surrogate, which names no character that UTF-8 can
// hold. At the first byte that breaks the grammar the walk stops: the entries before it stay,
// and one "syntax-error" problem says what was expected there.
//
// Strings are searched through the 64-byte block classifier (its quote and backslash masks, with
// a mask of the block's bytes below 0x20 made beside them); escapes are decoded by core::unescape_into once the walk
// has checked them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/alloc.h"
#include "core/byte_classes.h"

namespace korvath::parser {

// Where a token stands. Lines are 1-based and end at LF only; `col` is the 1-based byte column
// of the token's first byte (for a string, its opening quote), which is also the number of
// bytes from the line's first byte to the first byte after that quote. A string token never
// spans lines, so its end is (line, col + size), exclusive.
struct TokenPlace {
  std::uint32_t begin;  // byte offset of the token's first byte
  std::uint32_t line;
  std::uint32_t col;
  std::uint32_t size;  // bytes of the token, quotes included
};

inline constexpr std::uint32_t kNoNode = 0xFFFF'FFFF;

// One member or element of a container: a segment of the paths below it.
struct PathNode {
  std::uint32_t parent;   // the container's own node, or kNoNode at the top level
  std::uint32_t index;    // an element's index; kMemberSegment for a member
  std::string_view name;  // a member's name, escapes decoded (empty for an element)
  TokenPlace key;         // the member name's token; an element's nearest member's (size 0: none)
  static constexpr std::uint32_t kMemberSegment = 0xFFFF'FFFF;
  [[nodiscard]] bool is_element() const noexcept { return index != kMemberSegment; }
};

// One string leaf.
struct CatalogueItem {
  std::uint32_t node;      // the leaf's own node (kNoNode when the whole text is one string)
  std::string_view value;  // escapes decoded
  TokenPlace value_token;
  TokenPlace key_token;  // its node's key, or the value's own token where no member name exists
};

enum class ProblemKind : std::uint8_t { not_a_string, syntax_error };

struct CatalogueProblem {
  ProblemKind kind;
  std::uint32_t line;
  std::uint32_t col;  // 1-based byte column of the offending token or byte
  core::String message;
};

// Decoded texts that must outlive the walk's buffers: chunks that never move, so that views
// into them stay valid while more is added.
class DecodedTexts {
 public:
  DecodedTexts() = default;
  DecodedTexts(const DecodedTexts&) = delete;
  DecodedTexts& operator=(const DecodedTexts&) = delete;
  DecodedTexts(DecodedTexts&& other) noexcept;
  DecodedTexts& operator=(DecodedTexts&& other) noexcept;
  ~DecodedTexts();
  // Room for `size` bytes that stays where it is for the life of this object.
  [[nodiscard]] char* room(std::size_t size);
  // Gives back the tail of the last room() that went unused.
  void give_back(std::size_t unused) noexcept { used_ -= unused; }

 private:
  struct Chunk;
  Chunk* chunks_ = nullptr;
  std::size_t used_ = 0;
};

// What one walk found. Views point into the text or into `decoded`.
struct CatalogueRead {
  core::Vector<PathNode> nodes;
  core::Vector<CatalogueItem> entries;
  core::Vector<CatalogueProblem> problems;
  DecodedTexts decoded;
};

// Walks `text` (the whole catalogue, shorter than 4 GiB) once, searching strings with
// `classify`. Never fails: running out of memory ends the process, as everywhere in the module.
[[nodiscard]] CatalogueRead read_catalogue(std::string_view text, core::ClassifyBlockFn classify);
[[nodiscard]] inline CatalogueRead read_catalogue(std::string_view text) {
  return read_catalogue(text, core::chosen_classify_block());
}

}  // namespace korvath::parser
