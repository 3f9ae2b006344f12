// The makers of Failure, and the one form of a system error's message.
#include "core/failure.h"

#include <cstdio>

namespace korvath::core {

Failure refusal(std::string_view message) {
  Failure failure;
  failure.message = String(message);
  return failure;
}

Failure out_of_memory() { return refusal("out of memory"); }

Failure system_call_failure(const char* syscall, std::uint32_t number, std::string_view path) {
  String message = os_error_text(number);
  char suffix[40];
  const int written = std::snprintf(suffix, sizeof suffix, " (os error %u)", number);
  message.append(suffix, static_cast<std::size_t>(written));
  return Failure{std::move(message), syscall, number, String(path)};
}

}  // namespace korvath::core
