#pragma once
// UTF-8 as the fuzzers' reference sees it: a strict validity check and an encoder, written
// byte by byte and sharing nothing with the module.

#include <string>
#include <string_view>

namespace korvath::fuzz::model {

// Whether `text` is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut-off sequence).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace korvath::fuzz::model
