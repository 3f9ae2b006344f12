#include "core/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace korvath::core {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps ("" if none).
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

// Every byte of a block is the caller's, at sizes on both sides of the threshold and of a huge
// page's end (AddressSanitizer builds see a write past it). Where the system takes advice, a
// large block starts on a huge page and its mapping carries the advice ("hg"), or the kernel
// would split its first and last 2 MiB into small pages.
TEST(HugePageBlock, IsWholeAndAdvisedWhenLarge) {
  for (const std::size_t size : {std::size_t{1}, kHugePageBlockMin - 1, kHugePageBlockMin, kHugePageBlockMin + 1,
                                 3 * kHugePage - 1, 3 * kHugePage + 4097}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    auto* block = static_cast<char*>(try_allocate_huge_page_block(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, size);
    EXPECT_EQ(block[size - 1], 0x5a);
    if (huge_page_advice_taken() && size >= kHugePageBlockMin) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u);
      // qemu's user mode keeps the advice to itself, and the mappings listed are its own.
      if (std::getenv("KORVATH_EMULATED") == nullptr) {
        EXPECT_NE(mapping_flags(block).find(" hg"), std::string::npos) << mapping_flags(block);
        EXPECT_NE(mapping_flags(block + size - 1).find(" hg"), std::string::npos);
      }
    }
    free_huge_page_block(block, size);
  }
}

}  // namespace
}  // namespace korvath::core
