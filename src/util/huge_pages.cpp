#include "util/huge_pages.h"

#include <cstring>

#include "util/alloc.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvath::util {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)

// Whether the system leaves huge pages to each mapping's advice ("[madvise]" in the setting);
// under "[always]" they come unasked, under "[never]" not at all.
bool advice_is_taken() noexcept {
  const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char setting[128] = {};
  const ssize_t got = ::read(fd, setting, sizeof setting - 1);
  ::close(fd);
  return got > 0 && std::strstr(setting, "[madvise]") != nullptr;
}

bool advice_taken() noexcept {
  static const bool taken = advice_is_taken();
  return taken;
}

// Over the huge pages of an aligned block whose size is rounded up to them; advice only, so
// a refusal leaves the block working as it is.
void advise_huge(void* block, std::size_t size, bool huge) noexcept {
  (void)::madvise(block, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

#else

bool advice_taken() noexcept { return false; }
void advise_huge(void*, std::size_t, bool) noexcept {}

#endif

bool advised(std::size_t size) noexcept { return size >= kHugePageBlockMin && advice_taken(); }

// The block's last huge page is a whole one too: 4 KiB pages there would cost up to 511 more
// faults, which take longer than clearing the unused rest of it.
std::size_t whole_huge_pages(std::size_t size) noexcept { return (size + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

bool huge_page_advice_taken() noexcept { return advice_taken(); }

void* try_allocate_huge_page_block(std::size_t size) noexcept {
  if (!advised(size)) return try_allocate_bytes(size);
  void* block = try_allocate_aligned_bytes(whole_huge_pages(size), kHugePage);
  if (block != nullptr) advise_huge(block, whole_huge_pages(size), true);
  return block;
}

void free_huge_page_block(void* block, std::size_t size) noexcept {
  if (block != nullptr && advised(size)) advise_huge(block, whole_huge_pages(size), false);
  free_bytes(block);
}

}  // namespace korvath::util
