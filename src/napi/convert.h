#pragma once
// Conversion of JavaScript arguments into native values, with the failure messages that describe
// the rejected value.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/text_block.h"
#include "napi/module_error.h"

namespace korvath::napi {

// Whether a conversion to text takes the bytes of a Uint8Array as well as a string.
enum class Bytes { refused, accepted };

// The UTF-8 text of `value` in a block of its own: a string's UTF-8 form (lone surrogates become
// U+FFFD), or, with Bytes::accepted, the bytes of a Uint8Array (a Buffer included). Bytes are
// copied into the block before anything else, since script runs during a parse (the store of
// each batch, setters a caller put on prototypes) and may change, detach or transfer the
// caller's array; the copy must be UTF-8 and at most core::kTextSizeLimit bytes. A block that
// cannot be had fails with "out of memory". Any other value fails with the host's status (3,
// "StringExpected", for a value that is not a string) and a reason that describes the value.
[[nodiscard]] Result<core::TextBlock> text_block_from_js_value(napi_env env, napi_value value, Bytes bytes);

// A view of the bytes of a typed array; `data` may be null when `size` is 0.
struct ByteView {
  const void* data;
  std::size_t size;
};

// The bytes of `value` when it is a Uint8Array (a Buffer included); nothing for any other value,
// other typed arrays, ArrayBuffers and DataViews among them.
[[nodiscard]] std::optional<ByteView> uint8_array_bytes(napi_env env, napi_value value);

// An unsigned 32-bit number; a value that is not a number fails with status 6,
// "NumberExpected", and a reason naming the value's type.
[[nodiscard]] Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value);

// "Undefined", "Null", "Boolean", ... by the host's type number; "Unknown" beyond 8.
[[nodiscard]] const char* type_name(napi_valuetype type) noexcept;

}  // namespace korvath::napi
