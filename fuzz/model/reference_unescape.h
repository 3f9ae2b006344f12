#pragma once
// Reference decoding of value escapes, byte by byte, straight from the escapes that docs/malformed.md describes.
// Inputs are valid UTF-8 (the fuzzers check that before they ask).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvath::fuzz::model {

struct ModelEscape {
  char32_t code_point;
  std::size_t length;  // bytes of the text after the backslash that the escape takes
};

// The escape that the text after one backslash starts with, or nullopt when it is malformed.
[[nodiscard]] std::optional<ModelEscape> decode_escape(std::string_view after_backslash);

// The value with every escape decoded, or nullopt when one is malformed.
[[nodiscard]] std::optional<std::string> unescape_value(std::string_view raw_value);

}  // namespace korvath::fuzz::model
