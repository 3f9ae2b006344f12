#pragma once
// Transparent huge pages for large blocks that are written from end to end at once, such as
// the two forms of a catalogue string. Fresh memory faults in one 4 KiB page at a time, each
// fault a trip into the kernel: over the 20 MB a catalogue of 100k entries needs, those trips
// cost more than the work done on the bytes. Advised, the block's 2 MiB ranges fault in a few
// at a time instead. Nothing is asked where the system gives huge pages to every mapping
// anyway, or to none.

#include <cstddef>

namespace korvath::core {

// Blocks smaller than this are allocated as any other: they would hold one or no whole huge
// page, and the advice costs two system calls.
inline constexpr std::size_t kHugePageBlockMin = std::size_t{4} << 20;

// Whether this system takes the advice (it is read once, from the kernel's setting).
[[nodiscard]] bool huge_page_advice_taken() noexcept;

// A block of `size` bytes from the module's allocator that the caller is about to write from
// end to end, or nullptr when the memory cannot be had (a call's text is reported as out of
// memory, not fatal). A large one is aligned to huge pages and advised onto them.
[[nodiscard]] void* try_allocate_huge_page_block(std::size_t size) noexcept;

// Frees a block from try_allocate_huge_page_block of that `size`. The advice is withdrawn first:
// the allocator may hand the same ranges out again for small objects, and the kernel would
// otherwise keep folding those into huge pages, holding memory that nothing uses.
void free_huge_page_block(void* block, std::size_t size) noexcept;

}  // namespace korvath::core
