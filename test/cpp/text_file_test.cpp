#include "core/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvath::core {
namespace {

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto name = "korvath_text_file_" + std::to_string(std::random_device{}());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    dir_ = dir.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  std::string dir_;
};

std::string text_of(const std::variant<TextBlock, Failure>& read) {
  if (const auto* text = std::get_if<TextBlock>(&read)) return std::string(text->view());
  ADD_FAILURE() << "failed: " << std::get<Failure>(read).message;
  return {};
}

std::string failure_of(const std::variant<TextBlock, Failure>& read) {
  if (const auto* failure = std::get_if<Failure>(&read)) return std::string(failure->message);
  ADD_FAILURE() << "read " << std::get<TextBlock>(read).view().size() << " bytes";
  return {};
}

// "open 2": the failed call and its error number.
std::string system_call_of(const std::variant<TextBlock, Failure>& read) {
  const auto* failure = std::get_if<Failure>(&read);
  if (failure == nullptr || failure->syscall == nullptr) return "no system call";
  return std::string(failure->syscall) + " " + std::to_string(failure->os_error);
}

TEST_F(TextFileTest, ReadsContentUnchanged) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"bom_and_crlf", "\xEF\xBB\xBF{\r\n  \"a\": \"b\"\r\n}"},
      {"multibyte", "{\"k\": \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}"},
      {"nul_inside", std::string("{\"a\": \"x\0y\"}", 12)},
      // Larger than one probe read and than the first growth step.
      {"large", std::string(200000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(read_text_file(write(c.name, c.bytes))), c.bytes);
  }
}

#if defined(_WIN32)
TEST_F(TextFileTest, FailuresCarryTheSystemsWords) {
  // The texts are the system's (FormatMessageW), in its language: only their number is fixed.
  for (const std::string& missing : {dir_ + "/missing.json", std::string()}) {
    const std::string message = failure_of(read_text_file(missing));
    EXPECT_GT(message.size(), std::string(" (os error 2)").size()) << message;
    EXPECT_TRUE(message.ends_with(" (os error 2)") || message.ends_with(" (os error 3)")) << message;
  }
  EXPECT_EQ(system_call_of(read_text_file(dir_ + "/missing.json")), "open 2");
  // A directory is no file to CreateFileW: access is denied at once.
  EXPECT_EQ(system_call_of(read_text_file(dir_)), "open 5");
  EXPECT_TRUE(failure_of(read_text_file(dir_)).ends_with(" (os error 5)"));
}
#else
TEST_F(TextFileTest, FailuresCarryTheSystemsWords) {
  EXPECT_EQ(failure_of(read_text_file(dir_ + "/missing.json")), "No such file or directory (os error 2)");
  // A directory opens; the first read is what fails.
  EXPECT_EQ(failure_of(read_text_file(dir_)), "Is a directory (os error 21)");
  EXPECT_EQ(system_call_of(read_text_file(dir_ + "/missing.json")), "open 2");
  EXPECT_EQ(system_call_of(read_text_file(dir_)), "read 21");
  EXPECT_EQ(failure_of(read_text_file("")), "No such file or directory (os error 2)");
  // The failure names the file as the caller did.
  const std::string missing = dir_ + "/missing.json";
  EXPECT_EQ(std::string_view(std::get<Failure>(read_text_file(missing)).path), missing);

  const std::string locked = write("locked.json", "{}");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(failure_of(read_text_file(locked)), "Permission denied (os error 13)");
  }
}
#endif

TEST_F(TextFileTest, RefusesInvalidUtf8AnywhereInTheFile) {
  const char* const cases[] = {
      "{\"a\": \"\xFF\"}",
      "{\"a\": \"b\"}\xC3",         // cut-off character after the closing brace
      "{\"a\": \"\xED\xA0\x80\"}",  // an encoded surrogate
      "{\"a\": \"\xC0\xAF\"}",      // overlong form
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(failure_of(read_text_file(write("bad.json", bytes))), "stream did not contain valid UTF-8");
  }
}

TEST_F(TextFileTest, RefusesNulInThePathBeforeTouchingTheFileSystem) {
  // The part before the NUL names a real file: a read would succeed if the path were cut there.
  const std::string real = write("real.json", "{}");
  const std::string path = real + std::string("\0.json", 6);
  EXPECT_EQ(failure_of(read_text_file(path)), "file name contained an unexpected NUL byte");
}

#if defined(_WIN32)
TEST_F(TextFileTest, ReadsToEndWhereTheReportedSizeIsZero) {
  // The null device is a character device, with no size to report.
  EXPECT_EQ(text_of(read_text_file("NUL")), "");
}
#else
TEST_F(TextFileTest, ReadsToEndWhereTheReportedSizeIsZero) {
  EXPECT_EQ(text_of(read_text_file("/dev/null")), "");
  // /proc files report size 0 and still have content.
  EXPECT_FALSE(text_of(read_text_file("/proc/self/status")).empty());

  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = "{\"a\": \"b\", " + std::string(100000, ' ') + "\"c\": \"d\"}";
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Several writes, so the reader meets short reads and comes back for more.
    for (std::size_t at = 0; at < content.size(); at += 7000) {
      const std::size_t n = std::min<std::size_t>(7000, content.size() - at);
      ASSERT_EQ(::write(fd, content.data() + at, n), static_cast<ssize_t>(n));
    }
    close(fd);
  });
  const std::string read = text_of(read_text_file(fifo));
  writer.join();
  EXPECT_EQ(read, content);
}
#endif

TEST_F(TextFileTest, RefusesAFileOfFourGibibytesOrMoreBeforeReadingIt) {
  // Sparse files claim the size without holding the bytes; an attempt to read them would take
  // minutes and the memory, or fail on it.
  const std::string too_large = "file is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)";
  for (const std::uintmax_t size : {std::uintmax_t{1} << 32, std::uintmax_t{1} << 43}) {
    SCOPED_TRACE(size);
    const std::string path = write("sparse.json", "");
    std::error_code refused;
    std::filesystem::resize_file(path, size, refused);
    if (refused) GTEST_SKIP() << "file system has no room for a sparse file of " << size;
    EXPECT_EQ(failure_of(read_text_file(path)), too_large);
    EXPECT_EQ(system_call_of(read_text_file(path)), "no system call");
  }
}

}  // namespace
}  // namespace korvath::core
