#include "core/record_block.h"

#include <cstring>

namespace korvath::core {

namespace {

// Arena chunks start small, for one-entry parses, and double up to this size; a text larger
// than a chunk gets a chunk of its own size.
constexpr std::size_t kFirstArenaChunk = std::size_t{2} << 10;
constexpr std::size_t kLargestArenaChunk = std::size_t{4} << 20;

// Each arena chunk starts with the address of the chunk before it.
constexpr std::size_t kChunkLink = sizeof(void*);

}  // namespace

RecordBlockBase::~RecordBlockBase() {
  for (void* chunk = arena_chunk_; chunk != nullptr;) {
    void* before = nullptr;
    std::memcpy(&before, chunk, sizeof before);
    free_bytes(chunk);
    chunk = before;
  }
}

char* RecordBlockBase::try_text_room(std::size_t size) noexcept {
  if (arena_ != nullptr && arena_capacity_ - arena_used_ >= size) return arena_ + arena_used_;
  std::size_t capacity = arena_capacity_ == 0 ? kFirstArenaChunk : arena_capacity_ * 2;
  if (capacity > kLargestArenaChunk) capacity = kLargestArenaChunk;
  if (capacity < size) capacity = size;
  auto* chunk = static_cast<char*>(try_allocate_bytes(kChunkLink + capacity));
  if (chunk == nullptr) return nullptr;
  std::memcpy(chunk, &arena_chunk_, sizeof arena_chunk_);
  arena_chunk_ = chunk;
  arena_ = chunk + kChunkLink;
  arena_used_ = 0;
  arena_capacity_ = capacity;
  bytes_ += kChunkLink + capacity;
  return arena_;
}

bool RecordBlockBase::replace_text(RecordText& text, std::string_view bytes) noexcept {
  auto* block = static_cast<char*>(try_allocate_bytes(bytes.size()));
  if (block == nullptr) return false;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  if (text.own_block) {
    free_bytes(const_cast<char*>(text.bytes));
    bytes_ -= text.size;
  }
  text = RecordText{block, text_size(bytes.size()), true, TextForm::undecided};
  bytes_ += text.size;
  has_own_texts_ = true;
  return true;
}

}  // namespace korvath::core
