// Memory figures and page advice on Linux and other POSIX systems: sysinfo(2) and madvise(2)
// where the system has them, nothing asked where it has not.
#include <cstring>

#include "core/os_memory.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#endif

namespace korvath::core {

#if defined(__linux__)

// mimalloc reserves address space without committing it, so an allocation larger than memory
// would succeed and fail only once its pages are touched, by then beyond recovery.
bool memory_could_hold(std::uint64_t size) noexcept {
  struct sysinfo memory {};
  if (sysinfo(&memory) != 0) return true;
  const std::uint64_t unit = memory.mem_unit == 0 ? 1 : memory.mem_unit;
  const std::uint64_t units = std::uint64_t{memory.totalram} + memory.totalswap;
  return size / unit <= units;
}

#else

bool memory_could_hold(std::uint64_t) noexcept { return true; }

#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)

namespace {

// "[madvise]" in the setting; under "[always]" huge pages come unasked, under "[never]" not at all.
bool read_advice_setting() noexcept {
  const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char setting[128] = {};
  const ssize_t got = ::read(fd, setting, sizeof setting - 1);
  ::close(fd);
  return got > 0 && std::strstr(setting, "[madvise]") != nullptr;
}

}  // namespace

bool huge_page_advice_taken_by_system() noexcept {
  static const bool taken = read_advice_setting();
  return taken;
}

void advise_huge_pages(void* block, std::size_t size, bool huge) noexcept {
  (void)::madvise(block, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

#else

bool huge_page_advice_taken_by_system() noexcept { return false; }
void advise_huge_pages(void*, std::size_t, bool) noexcept {}

#endif

}  // namespace korvath::core
