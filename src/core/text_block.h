#pragma once
// TextBlock: a catalogue's UTF-8 text in a block of the module's own, and the bound on its size.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "core/failure.h"
#include "core/huge_pages.h"

namespace korvath::core {

// Texts are bounded by what a position can say: line and col are unsigned 32-bit, so every byte
// offset of a text must fit in one.
inline constexpr std::uint64_t kTextSizeLimit = 0xFFFF'FFFF;

// UTF-8 text in a block of the module's allocator that may be larger than the text, owned.
class TextBlock {
 public:
  TextBlock() noexcept = default;
  // `block_size`, when given, is the size the block was allocated with by
  // try_allocate_huge_page_block.
  TextBlock(char* block, std::size_t size, std::size_t block_size = 0) noexcept
      : block_(block), size_(size), block_size_(block_size) {}
  TextBlock(TextBlock&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        block_size_(std::exchange(other.block_size_, 0)) {}
  TextBlock& operator=(TextBlock&& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    std::swap(block_size_, other.block_size_);
    return *this;
  }
  ~TextBlock() { free_huge_page_block(block_, block_size_); }

  [[nodiscard]] std::string_view view() const noexcept { return {block_ == nullptr ? "" : block_, size_}; }

 private:
  char* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t block_size_ = 0;
};

// "`what` is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)".
[[nodiscard]] Failure too_large(std::string_view what);

// Whether `text` is valid UTF-8; a failure says "stream did not contain valid UTF-8".
[[nodiscard]] bool is_utf8(std::string_view text) noexcept;
[[nodiscard]] Failure not_utf8();

// `size` bytes copied into a text block, refused when larger than kTextSizeLimit ("byte array
// is too large") or not valid UTF-8, and "out of memory" when the block cannot be had. The copy
// is checked, not `bytes`: another thread may be writing to those.
[[nodiscard]] std::variant<TextBlock, Failure> text_block_from_bytes(const void* bytes, std::size_t size);

}  // namespace korvath::core
