// Placeholder until escape decoding lands.
#include "util/unescape.h"
namespace korvath::util {
std::optional<Escape> decode_escape(std::string_view) noexcept { return std::nullopt; }
std::optional<UnescapedText> unescape_value(std::string_view) { return std::nullopt; }
void append_utf8(String&, char32_t) {}
}  // namespace korvath::util
