#pragma once
// The operating system's side of reading a file: open by UTF-8 path, the reported size, reads,
// and the system's own words for an error number (os_error_text of core/failure.h). One
// implementation per system family (os_file_posix.cpp, os_file_windows.cpp), chosen by the build.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

namespace korvath::core {

// A system call that failed: its name as Node's file errors give it ("open", "fstat", "read")
// and the system's error number (errno, or GetLastError on Windows).
struct OsError {
  const char* syscall;
  std::uint32_t number;
};

// A file opened for reading, closed with the object.
class OsFile {
 public:
  // Opens `path`, UTF-8 with a terminating NUL and none inside, for reading.
  [[nodiscard]] static std::variant<OsFile, OsError> open(const char* path);

  OsFile(OsFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
  OsFile& operator=(OsFile&&) = delete;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  ~OsFile();

  // The size the file system reports; 0 for one that reports none (a pipe, a device, /proc).
  [[nodiscard]] std::variant<std::uint64_t, OsError> size() const;
  // Reads up to `room` bytes into `into`: how many came, 0 at end of file.
  [[nodiscard]] std::variant<std::size_t, OsError> read(char* into, std::size_t room) const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit OsFile(std::intptr_t handle) noexcept : handle_(handle) {}

  std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE
};

}  // namespace korvath::core
