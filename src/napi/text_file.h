#pragma once
// Reading a whole catalogue file into memory, checked to be UTF-8 before anything scans it.

#include <string_view>
#include <variant>

#include "util/alloc.h"

namespace korvath::napi {

// Why a file could not be read: the message that the thrown Error carries, e.g.
// "No such file or directory (os error 2)" or "stream did not contain valid UTF-8".
struct FileFailure {
  util::String message;
};

// The whole file at `path` (resolved against the working directory), or why not.
[[nodiscard]] std::variant<util::String, FileFailure> read_text_file(std::string_view path);

}  // namespace korvath::napi
