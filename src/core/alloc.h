#pragma once
// The module's allocator. Every allocation the module makes for itself goes through here:
// mimalloc in normal builds, the system allocator in sanitizer and fuzzer builds, where
// AddressSanitizer must see every block. Module code never calls malloc/free or plain
// operator new for its own data.
//
// Running out of memory ends the process, except for blocks asked with try_allocate_*: those
// whose size comes from outside (a file's), where the caller reports the failure.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if KORVATH_SYSTEM_ALLOC
#else
#include <mimalloc.h>
#endif

namespace korvath::core {

// Allocates `size` bytes (at least one), or answers nullptr: for the blocks of a call's text,
// whose size a caller chooses, so that a failure can be reported instead of ending the process.
[[nodiscard]] inline void* try_allocate_bytes(std::size_t size) noexcept {
#if KORVATH_SYSTEM_ALLOC
  return std::malloc(size == 0 ? 1 : size);
#else
  return mi_malloc(size == 0 ? 1 : size);
#endif
}

// As try_allocate_bytes, at an address that is a multiple of `alignment` (a power of two).
[[nodiscard]] inline void* try_allocate_aligned_bytes(std::size_t size, std::size_t alignment) noexcept {
#if KORVATH_SYSTEM_ALLOC
  void* block = nullptr;
  return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
#else
  return mi_malloc_aligned(size == 0 ? 1 : size, alignment);
#endif
}

// Allocates `size` bytes (at least one) or ends the process.
[[nodiscard]] inline void* allocate_bytes(std::size_t size) {
  void* block = try_allocate_bytes(size);
  if (block == nullptr) {
    std::fputs("korvath: out of memory\n", stderr);
    std::abort();
  }
  return block;
}

inline void free_bytes(void* block) noexcept {
#if KORVATH_SYSTEM_ALLOC
  std::free(block);
#else
  mi_free(block);
#endif
}

// A standard allocator over the functions above, for the module's containers.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  [[nodiscard]] T* allocate(std::size_t n) { return static_cast<T*>(allocate_bytes(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { free_bytes(p); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace korvath::core
