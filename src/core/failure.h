#pragma once
// Failure: why a host-free operation could not be done, as a value. The host boundary turns it
// into the thrown Error: `message` is its message and, when a system call failed, `errno`,
// `syscall` and `path` are set as on Node's own file errors.

#include <cstdint>
#include <string_view>

#include "core/alloc.h"

namespace korvath::core {

struct Failure {
  // "No such file or directory (os error 2)", "stream did not contain valid UTF-8", ...
  String message;
  // The failed system call ("open", "fstat", "read"); nullptr for what the module refuses itself.
  const char* syscall = nullptr;
  // The system's error number (errno, or GetLastError on Windows): the N of "(os error N)".
  std::uint32_t os_error = 0;
  // The file the system call was about, as the caller named it.
  String path;
};

// What the module itself refuses: no system call behind it.
[[nodiscard]] Failure refusal(std::string_view message);

// Memory for a block whose size came from outside could not be had: "out of memory".
[[nodiscard]] Failure out_of_memory();

// The system call `syscall` on `path` failed with error `number`; the message is the system's
// own text and " (os error N)".
[[nodiscard]] Failure system_call_failure(const char* syscall, std::uint32_t number, std::string_view path);

// The system's own text for an error number, e.g. "No such file or directory" (os_file_*.cpp).
[[nodiscard]] String os_error_text(std::uint32_t number);

}  // namespace korvath::core
