// Files through the Windows API: the UTF-8 path becomes UTF-16 for CreateFileW, and an error
// number is described by FormatMessageW, as the system words it.
#include "core/failure.h"
#include "core/os_file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace korvath::core {

namespace {

OsError failed(const char* syscall) noexcept { return OsError{syscall, static_cast<std::uint32_t>(GetLastError())}; }

// Whole UTF-16 text of the NUL-terminated UTF-8 `text`, terminator included; empty on failure.
Vector<wchar_t> to_utf16(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  Vector<wchar_t> wide(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length) != length) return {};
  return wide;
}

// ReadFile counts in 32 bits; a gibibyte at a time keeps well inside that.
constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

HANDLE handle_of(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::variant<OsFile, OsError> OsFile::open(const char* path) {
  const Vector<wchar_t> wide = to_utf16(path);
  if (wide.empty()) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return failed("open");
  }
  // Others may read, write, rename and delete the file meanwhile, as they may with a file that
  // Node's fs has open; the bytes read are checked afterwards in any case.
  HANDLE handle = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed("open");
  return OsFile(reinterpret_cast<std::intptr_t>(handle));
}

OsFile::~OsFile() {
  if (handle_ != kClosed) CloseHandle(handle_of(handle_));
}

std::variant<std::uint64_t, OsError> OsFile::size() const {
  // Pipes and character devices have no size to report.
  if (GetFileType(handle_of(handle_)) != FILE_TYPE_DISK) return std::uint64_t{0};
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle_of(handle_), &size) == 0) return failed("fstat");
  return size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : std::uint64_t{0};
}

std::variant<std::size_t, OsError> OsFile::read(char* into, std::size_t room) const {
  DWORD got = 0;
  if (ReadFile(handle_of(handle_), into, static_cast<DWORD>(std::min(room, kMostPerRead)), &got, nullptr) == 0) {
    // The writer of a pipe closing its end is the pipe's end of file.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return failed("read");
  }
  return static_cast<std::size_t>(got);
}

String os_error_text(std::uint32_t number) {
  wchar_t wide[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number, 0, wide,
                                static_cast<DWORD>(sizeof wide / sizeof wide[0]), nullptr);
  // The system's texts end with a line break.
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ')) --length;
  String message;
  if (length > 0) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      message.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), message.data(), bytes, nullptr, nullptr);
    }
  }
  if (message.empty()) message = "Unknown error";
  return message;
}

}  // namespace korvath::core
