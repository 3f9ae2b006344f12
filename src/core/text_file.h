#pragma once
// Reading a whole catalogue file into memory, checked to be UTF-8 before anything scans it.

#include <string_view>
#include <variant>

#include "core/failure.h"
#include "core/text_block.h"

namespace korvath::core {

// The whole file at `path` (resolved against the working directory), or why not: a failed system
// call (with `path` in the failure), a NUL in the path, bytes that are not UTF-8. A file of more
// than kTextSizeLimit bytes, by its reported size or by what it has given so far, is refused
// ("file is too large") before more is read; memory for its bytes that cannot be had is
// "out of memory".
[[nodiscard]] std::variant<TextBlock, Failure> read_text_file(std::string_view path);

}  // namespace korvath::core
