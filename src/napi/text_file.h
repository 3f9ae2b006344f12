#pragma once
// Reading a whole catalogue file into memory, checked to be UTF-8 before anything scans it.

#include <cstdint>
#include <string_view>
#include <variant>

#include "core/alloc.h"
#include "napi/convert.h"
#include "napi/module_error.h"

namespace korvath::napi {

// The largest file that is read: line and column numbers are unsigned 32-bit, so every byte
// offset of the text must fit in one.
inline constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFF;

// Why a file could not be read: the message that the thrown Error carries, e.g.
// "No such file or directory (os error 2)" or "stream did not contain valid UTF-8".
struct FileFailure {
  core::String message;
  // The failed system call ("open", "fstat", "read") and its error number, the N of the
  // message's "(os error N)"; nullptr and 0 for what the module itself refuses.
  const char* syscall = nullptr;
  std::uint32_t os_error = 0;
};

// The whole file at `path` (resolved against the working directory), or why not. A file of
// more than kMaxFileSize bytes, by its reported size or by what it has given so far, is refused
// before more is read; memory for its bytes that cannot be had is a failure too.
[[nodiscard]] std::variant<TextBlock, FileFailure> read_text_file(std::string_view path);

// The GenericFailure that reports `failure` for `path`, with the system call's properties
// when one failed.
[[nodiscard]] ModuleError file_failure_error(FileFailure failure, core::String path);

}  // namespace korvath::napi
