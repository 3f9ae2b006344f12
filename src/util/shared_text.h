#pragma once
// SharedText: immutable UTF-8 text in one heap block that also holds a plain, non-atomic
// reference count. A SharedText object is one handle on its block: copying it takes a
// further handle, destroying it releases one, and the block is freed with its last handle.
// Handles stay on the thread that made them, since the count is not atomic.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "util/alloc.h"

namespace korvath::util {

class SharedText {
 public:
  // An empty text, holding no block.
  SharedText() noexcept = default;

  // A new block holding a copy of `bytes`, sized exactly for them.
  [[nodiscard]] static SharedText copy_of(std::string_view bytes) {
    auto* block = static_cast<Block*>(allocate_bytes(sizeof(Block) + bytes.size()));
    block->count = 1;
    if (!bytes.empty()) std::memcpy(block->bytes(), bytes.data(), bytes.size());
    return SharedText(block, bytes.size());
  }

  SharedText(const SharedText& other) noexcept : block_(other.block_), size_(other.size_) {
    if (block_ != nullptr) ++block_->count;
  }
  SharedText(SharedText&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~SharedText() { release(); }

  // Gives up this handle now; the text is empty afterwards.
  void release() noexcept {
    if (block_ != nullptr && --block_->count == 0) free_bytes(block_);
    block_ = nullptr;
    size_ = 0;
  }

  [[nodiscard]] std::string_view view() const noexcept {
    return block_ == nullptr ? std::string_view() : std::string_view(block_->bytes(), size_);
  }
  [[nodiscard]] const char* data() const noexcept { return block_ == nullptr ? nullptr : block_->bytes(); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // How many handles the block has (0 for a text without a block).
  [[nodiscard]] std::uint32_t use_count() const noexcept { return block_ == nullptr ? 0 : block_->count; }
  // Whether both handles are on one and the same block.
  [[nodiscard]] bool shares_block_with(const SharedText& other) const noexcept {
    return block_ != nullptr && block_ == other.block_;
  }

 private:
  struct Block {
    std::uint32_t count;
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  };

  SharedText(Block* block, std::size_t size) noexcept : block_(block), size_(size) {}

  Block* block_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace korvath::util
