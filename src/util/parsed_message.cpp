// The entry builder: copies one cut entry into shared texts, decoding the value when needed.
#include "util/parsed_message.h"

#include <utility>

#include "util/unescape.h"

namespace korvath::util {

std::optional<ParsedMessage> build_parsed_message(std::string_view key, std::string_view raw_value,
                                                  bool has_backslash, std::uint64_t line, std::uint64_t col) {
  SharedText raw = SharedText::copy_of(raw_value);
  SharedText value;
  if (!has_backslash) {
    value = raw;  // one copy serves both: nothing in it needs decoding
  } else {
    std::optional<UnescapedText> decoded = unescape_value(raw.view());
    if (!decoded) return std::nullopt;  // raw is released here; the key is never copied
    // Always a block of its own, even when decoding changed nothing: `decoded` may only
    // borrow raw's bytes, and the working buffer goes with it at the end of this scope.
    value = SharedText::copy_of(decoded->view());
  }
  return ParsedMessage{SharedText::copy_of(key), std::move(raw), std::move(value), static_cast<std::uint32_t>(line),
                       static_cast<std::uint32_t>(col)};
}

}  // namespace korvath::util
