// Placeholder until the entry builder lands.
#include "util/parsed_message.h"
namespace korvath::util {
std::optional<ParsedMessage> build_parsed_message(std::string_view, std::string_view, bool, std::uint64_t,
                                                  std::uint64_t) {
  return std::nullopt;
}
}  // namespace korvath::util
