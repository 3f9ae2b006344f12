#pragma once
// SharedText: immutable UTF-8 text in one heap block that also holds a plain, non-atomic
// reference count. A SharedText object is one handle on its block: copying it takes a
// further handle, destroying it releases one, and the block is freed with its last handle.
// Handles stay on the thread that made them, since the count is not atomic.
//
// Two blocks may share one allocation (copy_pair_of), so that an entry's key and raw value cost
// one allocation instead of two. Each keeps its own count, and neither shares the other's block;
// the allocation is freed when the last handle of either is released.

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
    block->partner = 0;
    if (!bytes.empty()) std::memcpy(block->bytes(), bytes.data(), bytes.size());
    return SharedText(block, bytes.size());
  }

  // Two new blocks, each holding a copy of its bytes and sized for them, in one allocation.
  static void copy_pair_of(std::string_view first_bytes, std::string_view second_bytes, SharedText& first,
                           SharedText& second) {
    // The second block starts on the alignment of a block, just after the first one's bytes.
    const std::size_t second_offset = sizeof(Block) + round_up_to_block(first_bytes.size());
    char* const allocation = static_cast<char*>(allocate_bytes(second_offset + sizeof(Block) + second_bytes.size()));
    auto* const first_block = reinterpret_cast<Block*>(allocation);
    auto* const second_block = reinterpret_cast<Block*>(allocation + second_offset);
    first_block->count = 1;
    first_block->partner = static_cast<std::int32_t>(second_offset);
    second_block->count = 1;
    second_block->partner = -static_cast<std::int32_t>(second_offset);
    if (!first_bytes.empty()) std::memcpy(first_block->bytes(), first_bytes.data(), first_bytes.size());
    if (!second_bytes.empty()) std::memcpy(second_block->bytes(), second_bytes.data(), second_bytes.size());
    first.release();
    first.block_ = first_block;
    first.size_ = first_bytes.size();
    second.release();
    second.block_ = second_block;
    second.size_ = second_bytes.size();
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
    if (block_ != nullptr && --block_->count == 0) free_block(block_);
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
    // Byte distance to the other block of the same allocation; 0 for a block alone in its own.
    std::int32_t partner;
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  };

  static constexpr std::size_t round_up_to_block(std::size_t size) noexcept {
    return (size + alignof(Block) - 1) & ~(alignof(Block) - 1);
  }

  // `block` has just lost its last handle. Its allocation goes with it unless it shares that
  // with a block that still has handles; a count of 0 marks the first of the pair to go.
  static void free_block(Block* block) noexcept {
    if (block->partner == 0) {
      free_bytes(block);
      return;
    }
    Block* const partner = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + block->partner);
    if (partner->count == 0) free_bytes(block->partner > 0 ? block : partner);
  }

  SharedText(Block* block, std::size_t size) noexcept : block_(block), size_(size) {}

  Block* block_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace korvath::util
