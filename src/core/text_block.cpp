// Text blocks from bytes, checked to be UTF-8 (simdjson's validator) and within the size bound.
#include "core/text_block.h"

#include <simdjson.h>

#include <cstring>

namespace korvath::core {

Failure too_large(std::string_view what) {
  String message(what);
  message += " is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)";
  return refusal(message);
}

bool is_utf8(std::string_view text) noexcept { return simdjson::validate_utf8(text.data(), text.size()); }

Failure not_utf8() { return refusal("stream did not contain valid UTF-8"); }

std::variant<TextBlock, Failure> text_block_from_bytes(const void* bytes, std::size_t size) {
  // Exactly 4294967295 bytes still pass; one more is refused before anything is allocated or
  // copied.
  if (size > kTextSizeLimit) return too_large("byte array");
  auto* block = static_cast<char*>(try_allocate_huge_page_block(size));
  if (block == nullptr) return out_of_memory();
  // An empty array may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size != 0) std::memcpy(block, bytes, size);
  // Owned from here on, so the refusal below frees the block; the second size is the allocated
  // one, which the destructor hands back.
  TextBlock text(block, size, size);
  if (!is_utf8(text.view())) return not_utf8();
  return text;
}

}  // namespace korvath::core
