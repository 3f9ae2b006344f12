// Reading a whole catalogue file: one open, one size query, reads into room reserved from that
// size, then the UTF-8 check. What the operating system does is in os_file_*.cpp.
#include "napi/text_file.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/huge_pages.h"
#include "core/os_memory.h"
#include "napi/os_file.h"

namespace korvath::napi {

namespace {

FileFailure plain_failure(const char* message) { return FileFailure{core::String(message), nullptr, 0}; }

FileFailure os_failure(OsError error) {
  return FileFailure{describe_os_error(error.number), error.syscall, error.number};
}

FileFailure too_large() {
  return plain_failure("file is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)");
}

FileFailure out_of_memory() { return plain_failure("out of memory"); }

// The file's bytes so far, in a block that grows on request. A request that memory cannot
// serve fails instead of ending the process: the sizes come from the file.
class Room {
 public:
  Room() noexcept = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() { core::free_huge_page_block(block_, capacity_); }

  // Room for `capacity` bytes in all, the bytes so far kept.
  [[nodiscard]] bool reserve(std::uint64_t capacity) noexcept {
    if (!core::memory_could_hold(capacity)) return false;
    char* grown = static_cast<char*>(core::try_allocate_huge_page_block(static_cast<std::size_t>(capacity)));
    if (grown == nullptr) return false;
    if (filled_ > 0) std::memcpy(grown, block_, filled_);
    core::free_huge_page_block(block_, capacity_);
    block_ = grown;
    capacity_ = static_cast<std::size_t>(capacity);
    return true;
  }

  [[nodiscard]] std::size_t filled() const noexcept { return filled_; }
  [[nodiscard]] std::size_t left() const noexcept { return capacity_ - filled_; }
  [[nodiscard]] char* end() noexcept { return block_ + filled_; }
  void add(std::size_t count) noexcept { filled_ += count; }

  [[nodiscard]] TextBlock release() noexcept {
    TextBlock text(std::exchange(block_, nullptr), filled_, capacity_);
    filled_ = capacity_ = 0;
    return text;
  }

 private:
  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t filled_ = 0;
};

// Reads until end of file into room for the size the file system reported. Files that report
// no size, or less than they hold (pipes, /proc, a file still growing), are read on into room
// that doubles, up to the largest file read.
std::variant<TextBlock, FileFailure> read_all(const OsFile& file, std::uint64_t reported) {
  if (reported > kMaxFileSize) return too_large();
  Room room;
  if (!room.reserve(reported)) return out_of_memory();
  for (;;) {
    if (room.left() == 0) {
      // The room is full: a small read tells end of file apart from more content before any
      // room is added.
      char probe[512];
      const std::variant<std::size_t, OsError> got = file.read(probe, sizeof probe);
      if (const auto* error = std::get_if<OsError>(&got)) return os_failure(*error);
      const std::size_t count = std::get<std::size_t>(got);
      if (count == 0) break;
      const std::uint64_t needed = std::uint64_t{room.filled()} + count;
      if (needed > kMaxFileSize) return too_large();
      const std::uint64_t doubled = std::uint64_t{room.filled()} * 2;
      if (!room.reserve(std::min(std::max({needed, doubled, std::uint64_t{4096}}), kMaxFileSize))) {
        return out_of_memory();
      }
      std::memcpy(room.end(), probe, count);
      room.add(count);
      continue;
    }
    const std::variant<std::size_t, OsError> got = file.read(room.end(), room.left());
    if (const auto* error = std::get_if<OsError>(&got)) return os_failure(*error);
    const std::size_t count = std::get<std::size_t>(got);
    if (count == 0) break;
    room.add(count);
  }
  return room.release();
}

}  // namespace

std::variant<TextBlock, FileFailure> read_text_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return plain_failure("file name contained an unexpected NUL byte");
  const core::String terminated_path(path);

  std::variant<OsFile, OsError> opened = OsFile::open(terminated_path.c_str());
  if (const auto* error = std::get_if<OsError>(&opened)) return os_failure(*error);
  const OsFile& file = std::get<OsFile>(opened);

  const std::variant<std::uint64_t, OsError> size = file.size();
  if (const auto* error = std::get_if<OsError>(&size)) return os_failure(*error);

  std::variant<TextBlock, FileFailure> read = read_all(file, std::get<std::uint64_t>(size));
  if (const auto* text = std::get_if<TextBlock>(&read);
      text != nullptr && !simdjson::validate_utf8(text->view().data(), text->view().size())) {
    return plain_failure("stream did not contain valid UTF-8");
  }
  return read;
}

ModuleError file_failure_error(FileFailure failure, core::String path) {
  ModuleError error(kGenericFailure, std::move(failure.message));
  if (failure.syscall != nullptr) error.set_system_call({failure.os_error, failure.syscall, std::move(path)});
  return error;
}

}  // namespace korvath::napi
