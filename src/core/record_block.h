#pragma once
// A record block: every record one parse made, of one record type, with the texts they hold,
// in one object with one owner. No Node in here: the host part (src/napi/record_block_handle.*)
// gives each block one handle and one finaliser, and the instances of a parse an index into it.
//
// Records live in chunks that never move, each twice the one before, so growing a block never
// copies a record and costs the same per record at a thousand entries or a million; texts live
// in an arena of chunks that never move either. A setter's replacement text gets a block of its own,
// and the text it replaces is freed at once when it had one (an arena text stays in the arena).
//
// A record type R plugs in with a function `void release_own_texts(R&) noexcept`, found by
// argument-dependent lookup, that frees the texts a setter gave the record (see
// message_record.h); the block calls it on every record when it is destroyed, once a text has
// been replaced.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "core/alloc.h"

namespace korvath::core {

// How a text is handed to the host, decided on its first read (see napi/message_class.cpp).
enum class TextForm : std::uint8_t { undecided, ascii, utf16 };

// One text of a record. It starts out in its block's arena; a setter puts its replacement in a
// block of its own. Sixteen bytes, since every record has two or more.
struct RecordText {
  const char* bytes;
  std::uint32_t size;
  bool own_block;
  TextForm form;

  [[nodiscard]] std::string_view view() const noexcept { return {bytes, size}; }
};
static_assert(sizeof(RecordText) == 16);

// No JavaScript string reaches 2^32 - 1 bytes, so only a file could hold a longer text; it is
// kept at that length, which the host refuses to make a string of just as it would the whole.
[[nodiscard]] constexpr std::uint32_t text_size(std::size_t size) noexcept {
  return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

// The part of a block that does not depend on its record type: the text arena, the count of
// native bytes held, and how to destroy it. The host part holds blocks by this type.
class RecordBlockBase {
 public:
  RecordBlockBase(const RecordBlockBase&) = delete;
  RecordBlockBase& operator=(const RecordBlockBase&) = delete;

  [[nodiscard]] std::uint32_t size() const noexcept { return count_; }
  // The native bytes the block holds: chunks, arena, replaced texts.
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }
  // Which record type the block holds: the address of a per-type tag (record_kind<R>).
  [[nodiscard]] const void* kind() const noexcept { return kind_; }

  // Room for `size` bytes of text in the arena, or nullptr when it cannot be allocated; the
  // caller keeps what it uses of it with keep_text.
  [[nodiscard]] char* try_text_room(std::size_t size) noexcept;
  // Keeps the first `used` bytes of the room try_text_room gave last; the rest is given back.
  void keep_text(std::size_t used) noexcept { arena_used_ += used; }

  // Puts a copy of `bytes` in place of `text` (a text of one of this block's records) in a
  // block of its own, freeing the one the text had of its own. Answers false, leaving the text
  // as it was, when the copy's block cannot be allocated.
  [[nodiscard]] bool replace_text(RecordText& text, std::string_view bytes) noexcept;

  // Frees the block, its records and every text they hold.
  void destroy() noexcept { destroy_(this); }

 protected:
  using Destroy = void (*)(RecordBlockBase*) noexcept;
  RecordBlockBase(const void* kind, Destroy destroy_block) noexcept : kind_(kind), destroy_(destroy_block) {}
  ~RecordBlockBase();

  std::uint32_t count_ = 0;
  std::size_t bytes_ = 0;
  bool has_own_texts_ = false;  // a setter replaced a text, so destroy looks at every record

 private:
  const void* kind_;
  Destroy destroy_;
  // The arena: a list of chunks, each starting with the link to the one before it.
  void* arena_chunk_ = nullptr;
  char* arena_ = nullptr;
  std::size_t arena_used_ = 0;
  std::size_t arena_capacity_ = 0;
};

template <class Record>
inline constexpr char record_kind = 0;

// A block of records of type Record (trivially copyable, made in place by its builder).
//
// Chunk c holds kFirstChunk << c records, so that a one-entry parse stays small and a
// million-entry one needs 16 chunks; the chunk of index i is found with one bit scan.
template <class Record>
class RecordBlock final : public RecordBlockBase {
 public:
  static constexpr std::uint32_t kFirstChunkShift = 4;
  static constexpr std::uint32_t kFirstChunk = 1u << kFirstChunkShift;

  // A new, empty block, or nullptr when it cannot be allocated.
  [[nodiscard]] static RecordBlock* try_create() noexcept {
    void* memory = try_allocate_bytes(sizeof(RecordBlock));
    return memory == nullptr ? nullptr : new (memory) RecordBlock();
  }

  // Room for one more record at index size(), or nullptr when it cannot be allocated (or the
  // block holds 2^32 - 1 records). The record counts once the caller calls commit_record.
  [[nodiscard]] Record* try_next_record() noexcept {
    if (count_ == UINT32_MAX) return nullptr;
    const Place place = place_of(count_);
    if (place.chunk == chunk_count_) {
      const std::size_t records = std::size_t{kFirstChunk} << place.chunk;
      auto* chunk = static_cast<Record*>(try_allocate_bytes(sizeof(Record) * records));
      if (chunk == nullptr) return nullptr;
      chunks_[chunk_count_++] = chunk;
      bytes_ += sizeof(Record) * records;
    }
    return &chunks_[place.chunk][place.offset];
  }
  void commit_record() noexcept { ++count_; }

  // The record at `index`, which is below size().
  [[nodiscard]] Record& operator[](std::uint32_t index) noexcept {
    const Place place = place_of(index);
    return chunks_[place.chunk][place.offset];
  }

 private:
  struct Place {
    std::uint32_t chunk;
    std::uint32_t offset;
  };
  // Chunks 0..c-1 hold kFirstChunk * (2^c - 1) records, so index i lies in chunk
  // c = floor(log2(i / kFirstChunk + 1)).
  [[nodiscard]] static Place place_of(std::uint32_t index) noexcept {
    const std::uint64_t q = (std::uint64_t{index} >> kFirstChunkShift) + 1;
    const auto chunk = static_cast<std::uint32_t>(std::bit_width(q) - 1);
    const std::uint64_t before = (std::uint64_t{kFirstChunk} << chunk) - kFirstChunk;
    return {chunk, static_cast<std::uint32_t>(index - before)};
  }

  RecordBlock() noexcept : RecordBlockBase(&record_kind<Record>, &destroy_block) {}
  ~RecordBlock() {
    if (has_own_texts_) {
      for (std::uint32_t i = 0; i < count_; ++i) release_own_texts((*this)[i]);
    }
    for (std::uint32_t i = 0; i < chunk_count_; ++i) free_bytes(chunks_[i]);
  }
  static void destroy_block(RecordBlockBase* block) noexcept {
    auto* self = static_cast<RecordBlock*>(block);
    self->~RecordBlock();
    free_bytes(self);
  }

  // 2^32 records need chunks 0 to 28.
  Record* chunks_[29] = {};
  std::uint32_t chunk_count_ = 0;
};

}  // namespace korvath::core
