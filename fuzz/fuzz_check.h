#pragma once
// How a fuzz target reports a difference: print what differs and abort, so that libFuzzer
// keeps the input as a crash.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvath::fuzz {

inline void print_bytes(const char* label, std::string_view bytes) {
  std::fprintf(stderr, "  %s (%zu bytes): \"", label, bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      std::fputc(b, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", b);
    }
  }
  std::fputs("\"\n", stderr);
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "DIFFERENCE: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

inline void check_eq(std::uint64_t fast, std::uint64_t model, const char* what) {
  if (fast != model) {
    std::fprintf(stderr, "  fast %" PRIu64 ", model %" PRIu64 "\n", fast, model);
    fail(what);
  }
}

inline void check_bytes(std::string_view fast, std::string_view model, const char* what) {
  if (fast != model) {
    print_bytes("fast", fast);
    print_bytes("model", model);
    fail(what);
  }
}

}  // namespace korvath::fuzz
