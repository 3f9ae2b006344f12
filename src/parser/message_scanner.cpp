// Placeholder until the scanner lands.
#include "parser/message_scanner.h"
namespace korvath::parser {
MessageScanner::MessageScanner(std::string_view source) noexcept : source_(source.data()), len_(source.size()) {}
std::optional<util::ParsedMessage> MessageScanner::next_entry() { return std::nullopt; }
std::optional<RawEntry> MessageScanner::next_raw_entry() noexcept { return std::nullopt; }
}  // namespace korvath::parser
