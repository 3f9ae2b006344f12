#pragma once
// What the operating system says about memory: how much it could ever hand out, and advice on
// page sizes. One implementation per system family (os_memory_posix.cpp, os_memory_windows.cpp),
// chosen by the build.

#include <cstddef>
#include <cstdint>

namespace korvath::core {

// Whether `size` bytes could be held at all: at most the system's RAM and swap (its commit
// limit on Windows). True when the system gives no figure, leaving the judgement to the
// allocation itself.
[[nodiscard]] bool memory_could_hold(std::uint64_t size) noexcept;

// Whether the system leaves transparent huge pages to each mapping's advice, so that advising
// a block changes anything (read once).
[[nodiscard]] bool huge_page_advice_taken_by_system() noexcept;

// Advises the huge-page-aligned range [block, block + size) onto huge pages, or off them again.
// Advice only: a refusal leaves the range working as it is.
void advise_huge_pages(void* block, std::size_t size, bool huge) noexcept;

}  // namespace korvath::core
