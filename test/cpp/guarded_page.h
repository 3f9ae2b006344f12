#pragma once
// One readable page between two inaccessible ones: a range that ends where the second starts,
// or starts where the first ends, makes any read outside it fault, which a sanitizer would not
// notice in ordinary mapped memory.

#include <cstddef>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvath::test_support {

class GuardedPage {
 public:
#if defined(_WIN32)
  GuardedPage() noexcept {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    size_ = system.dwPageSize;
    mapping_ = static_cast<char*>(VirtualAlloc(nullptr, 3 * size_, MEM_RESERVE, PAGE_NOACCESS));
    if (mapping_ != nullptr && VirtualAlloc(mapping_ + size_, size_, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      VirtualFree(mapping_, 0, MEM_RELEASE);
      mapping_ = nullptr;
    }
  }
  ~GuardedPage() {
    if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
  }
#else
  GuardedPage() noexcept {
    void* mapping = mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = static_cast<char*>(mapping);
    if (mprotect(mapping_, size_, PROT_NONE) != 0 || mprotect(mapping_ + 2 * size_, size_, PROT_NONE) != 0) {
      munmap(mapping_, 3 * size_);
      mapping_ = nullptr;
    }
  }
  ~GuardedPage() {
    if (mapping_ != nullptr) munmap(mapping_, 3 * size_);
  }
#endif
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  // Whether the pages could be mapped and protected.
  [[nodiscard]] bool ready() const noexcept { return mapping_ != nullptr; }
  // The readable page: [begin(), end()); both neighbours fault.
  [[nodiscard]] char* begin() const noexcept { return mapping_ + size_; }
  [[nodiscard]] char* end() const noexcept { return mapping_ + 2 * size_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
#if defined(_WIN32)
  std::size_t size_ = 0;
#else
  std::size_t size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
  char* mapping_ = nullptr;
};

}  // namespace korvath::test_support
