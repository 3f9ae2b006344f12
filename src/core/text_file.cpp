// Reading a whole catalogue file: one open, one size query, reads into room reserved from that
// size, then the UTF-8 check. What the operating system does is in os_file_*.cpp.
#include "core/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/huge_pages.h"
#include "core/os_file.h"
#include "core/os_memory.h"

namespace korvath::core {

namespace {

// The file's bytes so far, in a block that grows on request. A request that memory cannot
// serve fails instead of ending the process: the sizes come from the file.
class Room {
 public:
  Room() noexcept = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() { free_huge_page_block(block_, capacity_); }

  // Room for `capacity` bytes in all, the bytes so far kept.
  [[nodiscard]] bool reserve(std::uint64_t capacity) noexcept {
    if (!memory_could_hold(capacity)) return false;
    char* grown = static_cast<char*>(try_allocate_huge_page_block(static_cast<std::size_t>(capacity)));
    if (grown == nullptr) return false;
    if (filled_ > 0) std::memcpy(grown, block_, filled_);
    free_huge_page_block(block_, capacity_);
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
std::variant<TextBlock, Failure> read_all(const OsFile& file, std::uint64_t reported, std::string_view path) {
  if (reported > kTextSizeLimit) return too_large("file");
  Room room;
  if (!room.reserve(reported)) return out_of_memory();
  for (;;) {
    if (room.left() == 0) {
      // The room is full: a small read tells end of file apart from more content before any
      // room is added.
      char probe[512];
      const std::variant<std::size_t, OsError> got = file.read(probe, sizeof probe);
      if (const auto* error = std::get_if<OsError>(&got))
        return system_call_failure(error->syscall, error->number, path);
      const std::size_t count = std::get<std::size_t>(got);
      if (count == 0) break;
      const std::uint64_t needed = std::uint64_t{room.filled()} + count;
      if (needed > kTextSizeLimit) return too_large("file");
      const std::uint64_t doubled = std::uint64_t{room.filled()} * 2;
      if (!room.reserve(std::min(std::max({needed, doubled, std::uint64_t{4096}}), kTextSizeLimit))) {
        return out_of_memory();
      }
      std::memcpy(room.end(), probe, count);
      room.add(count);
      continue;
    }
    const std::variant<std::size_t, OsError> got = file.read(room.end(), room.left());
    if (const auto* error = std::get_if<OsError>(&got)) return system_call_failure(error->syscall, error->number, path);
    const std::size_t count = std::get<std::size_t>(got);
    if (count == 0) break;
    room.add(count);
  }
  return room.release();
}

}  // namespace

std::variant<TextBlock, Failure> read_text_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return refusal("file name contained an unexpected NUL byte");
  const String terminated_path(path);

  std::variant<OsFile, OsError> opened = OsFile::open(terminated_path.c_str());
  if (const auto* error = std::get_if<OsError>(&opened))
    return system_call_failure(error->syscall, error->number, path);
  const OsFile& file = std::get<OsFile>(opened);

  const std::variant<std::uint64_t, OsError> size = file.size();
  if (const auto* error = std::get_if<OsError>(&size)) return system_call_failure(error->syscall, error->number, path);

  std::variant<TextBlock, Failure> read = read_all(file, std::get<std::uint64_t>(size), path);
  if (const auto* text = std::get_if<TextBlock>(&read); text != nullptr && !is_utf8(text->view())) return not_utf8();
  return read;
}

}  // namespace korvath::core
