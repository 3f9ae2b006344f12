#pragma once
// Conversion of JavaScript values into native ones, with the failure messages that describe
// the rejected value.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/alloc.h"
#include "core/huge_pages.h"
#include "napi/module_error.h"

namespace korvath::napi {

// The UTF-8 text of a JavaScript string. Anything else fails with the host's status (3,
// "StringExpected", for a value that is not a string) and a reason that describes the value.
[[nodiscard]] Result<core::String> string_from_js_value(napi_env env, napi_value value);

// UTF-8 text in a block of the module's allocator that may be larger than the text, owned.
class TextBlock {
 public:
  TextBlock() noexcept = default;
  // `block_size`, when given, is the size the block was allocated with by
  // core::try_allocate_huge_page_block.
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
  ~TextBlock() { core::free_huge_page_block(block_, block_size_); }

  [[nodiscard]] std::string_view view() const noexcept { return {block_ == nullptr ? "" : block_, size_}; }

 private:
  char* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t block_size_ = 0;
};

// The UTF-8 text of a JavaScript string in a block of its own (which a setter copies from):
// fails as string_from_js_value does, and with "out of memory" when the block cannot be had.
[[nodiscard]] Result<TextBlock> string_block_from_js_value(napi_env env, napi_value value);

// Texts are bounded by what a position can say: line and col are unsigned 32-bit.
inline constexpr std::uint64_t kTextSizeLimit = 0xFFFF'FFFF;

// The catalogue text of parseJson: a string's UTF-8 form (as string_from_js_value, failures
// included, without copying the text once more at the end), or the bytes of a Uint8Array (a
// Buffer included). Bytes are copied into a block of the module's own before anything else:
// script runs during a parse (the store of each batch, setters a caller put on prototypes) and
// may change, detach or transfer the caller's array. The copy must be UTF-8 and shorter than
// 4 GiB. A block that cannot be allocated fails with "out of memory"; any other value fails as
// string_from_js_value does.
[[nodiscard]] Result<TextBlock> text_block_from_js_value(napi_env env, napi_value value);

// A view of the bytes of a typed array; `data` may be null when `size` is 0.
struct ByteView {
  const void* data;
  std::size_t size;
};

// The bytes of `value` when it is a Uint8Array (a Buffer included); nothing for any other value,
// other typed arrays, ArrayBuffers and DataViews among them.
[[nodiscard]] std::optional<ByteView> uint8_array_bytes(napi_env env, napi_value value);

// `size` bytes copied into a text block, refused when 4 GiB or more or not valid UTF-8.
[[nodiscard]] Result<TextBlock> text_block_from_bytes(const void* bytes, std::size_t size);

// An unsigned 32-bit number; a value that is not a number fails with status 6,
// "NumberExpected", and a reason naming the value's type.
[[nodiscard]] Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value);

// "Undefined", "Null", "Boolean", ... by the host's type number; "Unknown" beyond 8.
[[nodiscard]] const char* type_name(napi_valuetype type) noexcept;

}  // namespace korvath::napi
