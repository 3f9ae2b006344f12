// Differential fuzzing of escape decoding: decode_escape, unescape_into and the entry builder
// against the byte-at-a-time reference, on valid UTF-8 texts (the only ones the scanner cuts).
// Other texts still go through the decoder, for the sanitizers only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_record.h"
#include "core/unescape.h"
#include "fuzz_check.h"
#include "model/reference_unescape.h"
#include "model/reference_utf8.h"

namespace {

using korvath::fuzz::check;
using korvath::fuzz::check_bytes;
using korvath::fuzz::check_eq;
namespace model = korvath::fuzz::model;
namespace core = korvath::core;

void check_decode_escape(std::string_view text) {
  const std::optional<core::Escape> got = core::decode_escape(text);
  const std::optional<model::ModelEscape> want = model::decode_escape(text);
  check_eq(got.has_value(), want.has_value(), "decode_escape: malformed or not");
  if (!got) return;
  check_eq(got->code_point, want->code_point, "decode_escape: code point");
  check_eq(got->length, want->length, "decode_escape: length");
}

// Decoding into a block exactly the text's size: the same bytes, and nothing written past it
// (AddressSanitizer watches the block's end).
void check_unescape_into(std::string_view text) {
  const std::optional<std::string> want = model::unescape_value(text);
  std::vector<char> block(text.size());
  const std::optional<std::size_t> written = core::unescape_into(text, block.data());
  check_eq(written.has_value(), want.has_value(), "unescape_into: malformed or not");
  if (!written) return;
  check_bytes(std::string_view(block.data(), *written), *want, "unescape_into");
}

void check_build(std::string_view text, bool has_backslash, std::uint64_t line, std::uint64_t col) {
  // The key is cut from the same bytes: keys are copied verbatim, never decoded.
  const std::string_view key = text.substr(0, text.size() / 2);
  core::OwnedMessageBlock block(core::MessageBlock::try_create());
  const bool built = core::build_record(*block, key, text, has_backslash, line, col) == core::BuildFailure::none;
  const core::MessageRecord* got = built ? &(*block)[0] : nullptr;
  const std::optional<std::string> want = has_backslash ? model::unescape_value(text) : std::string(text);
  check_eq(got != nullptr, want.has_value(), "build_record: record or not");
  if (got == nullptr) return;
  check_bytes(got->key.view(), key, "build_record: key");
  check_bytes(got->value.view(), *want, "build_record: value");
  check(model::is_valid_utf8(got->value.view()), "build_record: value is not UTF-8");
  check_eq(got->line, static_cast<std::uint32_t>(line), "build_record: line");
  check_eq(got->col, static_cast<std::uint32_t>(col), "build_record: col");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!model::is_valid_utf8(text)) {
    // Outside the contract: any answer will do, as long as nothing is read out of bounds.
    if (!text.empty()) (void)core::decode_escape(text);
    std::vector<char> block(text.size());
    (void)core::unescape_into(text, block.data());
    return 0;
  }
  if (!text.empty()) check_decode_escape(text);
  check_unescape_into(text);
  // Line and column above 32 bits must keep their low 32 bits.
  const std::uint64_t line = (std::uint64_t{size} << 32) | (size + 1);
  check_build(text, true, line, ~line);
  check_build(text, false, line, size);
  return 0;
}
