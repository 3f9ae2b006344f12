#pragma once
// One readable page between two inaccessible ones: a range that ends where the second starts,
// or starts where the first ends, makes any read outside it fault, which a sanitizer would not
// notice in ordinary mapped memory.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace korvath::test_support {

class GuardedPage {
 public:
  GuardedPage() noexcept {
    void* mapping = mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = static_cast<char*>(mapping);
    if (mprotect(mapping_, size_, PROT_NONE) != 0 || mprotect(mapping_ + 2 * size_, size_, PROT_NONE) != 0) {
      munmap(mapping_, 3 * size_);
      mapping_ = nullptr;
    }
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  ~GuardedPage() {
    if (mapping_ != nullptr) munmap(mapping_, 3 * size_);
  }

  // Whether the pages could be mapped and protected.
  [[nodiscard]] bool ready() const noexcept { return mapping_ != nullptr; }
  // The readable page: [begin(), end()); both neighbours fault.
  [[nodiscard]] char* begin() const noexcept { return mapping_ + size_; }
  [[nodiscard]] char* end() const noexcept { return mapping_ + 2 * size_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  std::size_t size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  char* mapping_ = nullptr;
};

}  // namespace korvath::test_support
