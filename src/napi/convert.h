#pragma once
// Conversion of JavaScript values into native ones, with the failure messages that describe
// the rejected value.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "napi/module_error.h"
#include "util/alloc.h"
#include "util/huge_pages.h"

namespace korvath::napi {

// The UTF-8 text of a JavaScript string. Anything else fails with the host's status (3,
// "StringExpected", for a value that is not a string) and a reason that describes the value.
[[nodiscard]] Result<util::String> string_from_js_value(napi_env env, napi_value value);

// UTF-8 text in a block of the module's allocator that may be larger than the text, owned.
class TextBlock {
 public:
  TextBlock() noexcept = default;
  // `block_size`, when given, is the size the block was allocated with by
  // util::allocate_huge_page_block.
  TextBlock(char* block, std::size_t size, std::size_t block_size = 0) noexcept
      : block_(block), size_(size), block_size_(block_size) {}
  TextBlock(TextBlock&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        block_size_(std::exchange(other.block_size_, 0)) {}
  TextBlock& operator=(TextBlock&& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    std::swap(block_size_, other.block_size_);
    return *this;
  }
  ~TextBlock() { util::free_huge_page_block(block_, block_size_); }

  [[nodiscard]] std::string_view view() const noexcept { return {block_ == nullptr ? "" : block_, size_}; }

 private:
  char* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t block_size_ = 0;
};

// As string_from_js_value, failures included, without copying the text once more at the end:
// for a catalogue text, which can be large.
[[nodiscard]] Result<TextBlock> text_block_from_js_value(napi_env env, napi_value value);

// An unsigned 32-bit number; a value that is not a number fails with status 6,
// "NumberExpected", and a reason naming the value's type.
[[nodiscard]] Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value);

// "Undefined", "Null", "Boolean", ... by the host's type number; "Unknown" beyond 8.
[[nodiscard]] const char* type_name(napi_valuetype type) noexcept;

}  // namespace korvath::napi
