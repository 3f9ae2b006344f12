// Memory figures on Windows: the commit limit, which is RAM plus the page files, bounds what
// all allocations together can ever have.
//
// There is no huge-page advice: Windows gives large pages only to VirtualAlloc calls made with
// MEM_LARGE_PAGES by a process holding the "Lock pages in memory" privilege, which a Node host
// does not have, and never to a range of an existing allocation such as the allocator's blocks.
#include "core/os_memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace korvath::core {

bool memory_could_hold(std::uint64_t size) noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) == 0) return true;
  return size <= status.ullTotalPageFile;
}

bool huge_page_advice_taken_by_system() noexcept { return false; }
void advise_huge_pages(void*, std::size_t, bool) noexcept {}

}  // namespace korvath::core
