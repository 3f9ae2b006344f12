// Reading a whole catalogue file: one open, one size query, reads into room reserved from that
// size, then the UTF-8 check.
#include "napi/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <simdjson.h>

namespace korvath::napi {

namespace {

// Whether `size` bytes could be held at all. The module's allocator ends the process when it
// cannot serve a request, and mimalloc reserves address space without committing it, so a huge
// claimed size (a sparse file, say) would only fail once the zeroed room is touched. A file
// larger than memory and swap together can never be read, so it is refused up front.
bool can_reserve(std::size_t size) noexcept {
  if (size >= util::String().max_size()) return false;
  struct sysinfo memory {};
  if (sysinfo(&memory) != 0) return true;  // no figure to judge by: let the allocator decide
  const std::uint64_t unit = memory.mem_unit == 0 ? 1 : memory.mem_unit;
  const std::uint64_t units = std::uint64_t{memory.totalram} + memory.totalswap;
  return size / unit <= units;
}

// strerror_r comes in two flavours; each overload below fits one of them.
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* chosen_text(const char* result, const char*) noexcept { return result; }

// "No such file or directory (os error 2)", the system's own words for the error number.
FileFailure os_failure(const char* syscall, int number) {
  char buffer[256] = {};
  const char* text = chosen_text(strerror_r(number, buffer, sizeof buffer), buffer);
  util::String message(text != nullptr ? text : "Unknown error");
  char suffix[40];
  const int written = std::snprintf(suffix, sizeof suffix, " (os error %d)", number);
  message.append(suffix, static_cast<std::size_t>(written));
  return FileFailure{std::move(message), syscall, static_cast<std::uint32_t>(number)};
}

FileFailure plain_failure(const char* message) { return FileFailure{util::String(message)}; }

// read(2) that restarts when a signal interrupts it; answers -1 with errno set on failure.
ssize_t read_some(int fd, char* into, std::size_t room) noexcept {
  ssize_t got = 0;
  do {
    got = ::read(fd, into, room);
  } while (got < 0 && errno == EINTR);
  return got;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Reads until end of file into `text`, which holds room for the size the file system reported.
// Files that report no size, or less than they hold (pipes, /proc, a file still growing), are
// read on into grown room.
std::variant<util::String, FileFailure> read_all(int fd, util::String text) {
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      // The reported size is reached: a small read tells end of file apart from more content
      // before any room is added.
      char probe[512];
      const ssize_t got = read_some(fd, probe, sizeof probe);
      if (got < 0) return os_failure("read", errno);
      if (got == 0) break;
      const std::size_t grown = filled + (filled > 4096 ? filled : 4096);
      if (!can_reserve(grown)) return plain_failure("out of memory");
      text.resize(grown);
      std::memcpy(text.data() + filled, probe, static_cast<std::size_t>(got));
      filled += static_cast<std::size_t>(got);
      continue;
    }
    const ssize_t got = read_some(fd, text.data() + filled, text.size() - filled);
    if (got < 0) return os_failure("read", errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

}  // namespace

std::variant<util::String, FileFailure> read_text_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return plain_failure("file name contained an unexpected NUL byte");
  const util::String terminated_path(path);

  int fd = -1;
  do {
    fd = ::open64(terminated_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_failure("open", errno);
  const FileDescriptor file(fd);

  struct stat64 info {};
  if (::fstat64(file.get(), &info) != 0) return os_failure("fstat", errno);
  const auto size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (!can_reserve(size)) {
    return plain_failure("out of memory");
  }
  util::String room;
  room.resize(static_cast<std::size_t>(size));

  std::variant<util::String, FileFailure> read = read_all(file.get(), std::move(room));
  if (auto* text = std::get_if<util::String>(&read);
      text != nullptr && !simdjson::validate_utf8(text->data(), text->size())) {
    return plain_failure("stream did not contain valid UTF-8");
  }
  return read;
}

ModuleError file_failure_error(FileFailure failure, util::String path) {
  ModuleError error(kGenericFailure, std::move(failure.message));
  if (failure.syscall != nullptr) error.set_system_call({failure.os_error, failure.syscall, std::move(path)});
  return error;
}

}  // namespace korvath::napi
