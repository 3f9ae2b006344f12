// Files through the C library: open64, fstat64, read, close and strerror_r (open and fstat outside
// glibc: Apple systems and musl have a 64-bit off_t and no *64 variants, musl 1.2.4 and later none
// without _LARGEFILE64_SOURCE).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/failure.h"
#include "core/os_file.h"

namespace korvath::core {

namespace {

OsError failed(const char* syscall) noexcept { return OsError{syscall, static_cast<std::uint32_t>(errno)}; }

// strerror_r comes in two flavours; each overload below fits one of them.
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* chosen_text(const char* result, const char*) noexcept { return result; }

// Linux moves at most this much per read; asking for more only hides the cap.
constexpr std::size_t kMostPerRead = 0x7ffff000;

}  // namespace

std::variant<OsFile, OsError> OsFile::open(const char* path) {
  int fd = -1;
  do {
#if !defined(__GLIBC__)
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
#else
    fd = ::open64(path, O_RDONLY | O_CLOEXEC);
#endif
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed("open");
  return OsFile(fd);
}

OsFile::~OsFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

std::variant<std::uint64_t, OsError> OsFile::size() const {
#if !defined(__GLIBC__)
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return failed("fstat");
#else
  struct stat64 info {};
  if (::fstat64(static_cast<int>(handle_), &info) != 0) return failed("fstat");
#endif
  return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : std::uint64_t{0};
}

std::variant<std::size_t, OsError> OsFile::read(char* into, std::size_t room) const {
  ssize_t got = 0;
  do {
    got = ::read(static_cast<int>(handle_), into, std::min(room, kMostPerRead));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return failed("read");
  return static_cast<std::size_t>(got);
}

String os_error_text(std::uint32_t number) {
  char buffer[256] = {};
  const char* text = chosen_text(strerror_r(static_cast<int>(number), buffer, sizeof buffer), buffer);
  return String(text != nullptr ? text : "Unknown error");
}

}  // namespace korvath::core
