// The entry builder: copies one cut entry into shared texts, decoding the value when needed.
#include "util/parsed_message.h"

#include "util/unescape.h"

namespace korvath::util {

std::optional<ParsedMessage> build_parsed_message(std::string_view key, std::string_view raw_value,
                                                  bool has_backslash, std::uint64_t line, std::uint64_t col) {
  std::optional<ParsedMessage> message(std::in_place);
  message->line = static_cast<std::uint32_t>(line);
  message->col = static_cast<std::uint32_t>(col);
  if (has_backslash) {
    // Decoded before anything is copied, so that a malformed escape leaves nothing to release.
    // The decoding may only borrow the scanner's bytes; it is copied at once into a block of its
    // own, even when decoding changed nothing, and its working buffer goes with this scope.
    std::optional<UnescapedText> decoded = unescape_value(raw_value);
    if (!decoded) {
      message.reset();
      return message;  // one named result on every path, built in place in the caller's slot
    }
    message->value = SharedText::copy_of(decoded->view());
  }
  // Key and raw value in one allocation, as two blocks.
  SharedText::copy_pair_of(key, raw_value, message->key, message->raw_value);
  if (!has_backslash) message->value = message->raw_value;  // one copy serves both: nothing in it needs decoding
  return message;
}

}  // namespace korvath::util
