#include "core/huge_pages.h"

#include "core/alloc.h"
#include "core/os_memory.h"

namespace korvath::core {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool advised(std::size_t size) noexcept { return size >= kHugePageBlockMin && huge_page_advice_taken_by_system(); }

// The block's last huge page is a whole one too: 4 KiB pages there would cost up to 511 more
// faults, which take longer than clearing the unused rest of it.
std::size_t whole_huge_pages(std::size_t size) noexcept { return (size + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

bool huge_page_advice_taken() noexcept { return huge_page_advice_taken_by_system(); }

void* try_allocate_huge_page_block(std::size_t size) noexcept {
  if (!advised(size)) return try_allocate_bytes(size);
  if (size > whole_huge_pages(size)) return nullptr;  // rounding up wrapped around
  void* block = try_allocate_aligned_bytes(whole_huge_pages(size), kHugePage);
  if (block != nullptr) advise_huge_pages(block, whole_huge_pages(size), true);
  return block;
}

void free_huge_page_block(void* block, std::size_t size) noexcept {
  if (block != nullptr && advised(size)) advise_huge_pages(block, whole_huge_pages(size), false);
  free_bytes(block);
}

}  // namespace korvath::core
