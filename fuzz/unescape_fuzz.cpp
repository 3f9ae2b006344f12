// Differential fuzzing of escape decoding: decode_escape, unescape_value and the entry builder
// against the byte-at-a-time reference, on valid UTF-8 texts (the only ones the scanner cuts).
// Other texts still go through the decoder, for the sanitizers only.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "model/reference_unescape.h"
#include "model/reference_utf8.h"
#include "util/parsed_message.h"
#include "util/unescape.h"

namespace {

using korvath::fuzz::check;
using korvath::fuzz::check_bytes;
using korvath::fuzz::check_eq;
namespace model = korvath::fuzz::model;
namespace util = korvath::util;

void check_decode_escape(std::string_view text) {
  const std::optional<util::Escape> got = util::decode_escape(text);
  const std::optional<model::ModelEscape> want = model::decode_escape(text);
  check_eq(got.has_value(), want.has_value(), "decode_escape: malformed or not");
  if (!got) return;
  check_eq(got->code_point, want->code_point, "decode_escape: code point");
  check_eq(got->length, want->length, "decode_escape: length");
}

void check_unescape_value(std::string_view text) {
  const std::optional<util::UnescapedText> got = util::unescape_value(text);
  const std::optional<std::string> want = model::unescape_value(text);
  check_eq(got.has_value(), want.has_value(), "unescape_value: malformed or not");
  if (!got) return;
  check_bytes(got->view(), *want, "unescape_value");
  check(model::is_valid_utf8(got->view()), "unescape_value: output is not UTF-8");
  // A text without escapes is only referred to, never copied.
  if (!got->owns_buffer()) check(got->view().data() == text.data(), "unescape_value: copied a text without escapes");
}

// Decoding into a block exactly the text's size: the same bytes, and nothing written past it
// (AddressSanitizer watches the block's end).
void check_unescape_into(std::string_view text) {
  const std::optional<std::string> want = model::unescape_value(text);
  std::vector<char> block(text.size());
  const std::optional<std::size_t> written = util::unescape_into(text, block.data());
  check_eq(written.has_value(), want.has_value(), "unescape_into: malformed or not");
  if (!written) return;
  check_bytes(std::string_view(block.data(), *written), *want, "unescape_into");
}

std::string_view expected_of(unsigned which, std::string_view key, std::string_view raw, std::string_view value) {
  return which == 0 ? key : which == 1 ? raw : value;
}

// Releases the entry's three handles and one more copy of one of them in the order that
// `order` picks, reading every handle still held after each release: texts that share a block
// or an allocation must stay readable until their last handle goes, and be freed once.
void release_in_order(util::ParsedMessage& message, std::string_view key, std::string_view raw,
                      std::string_view value, unsigned order) {
  util::SharedText* const picked[3] = {&message.key, &message.raw_value, &message.value};
  util::SharedText extra = *picked[order % 3];
  util::SharedText* handles[4] = {&message.key, &message.raw_value, &message.value, &extra};
  const std::string_view expected[4] = {key, raw, value, expected_of(order % 3, key, raw, value)};
  std::size_t index[4] = {0, 1, 2, 3};
  for (unsigned k = 0; k < order % 24; ++k) std::next_permutation(std::begin(index), std::end(index));
  for (std::size_t step = 0; step < 4; ++step) {
    handles[index[step]]->release();
    for (std::size_t later = step + 1; later < 4; ++later)
      check_bytes(handles[index[later]]->view(), expected[index[later]], "a text changed when another was released");
  }
}

void check_build(std::string_view text, bool has_backslash, std::uint64_t line, std::uint64_t col,
                 unsigned release_order) {
  // The key is cut from the same bytes: keys are copied verbatim, never decoded.
  const std::string_view key = text.substr(0, text.size() / 2);
  std::optional<util::ParsedMessage> got = util::build_parsed_message(key, text, has_backslash, line, col);
  const std::optional<std::string> want = has_backslash ? model::unescape_value(text) : std::string(text);
  check_eq(got.has_value(), want.has_value(), "build_parsed_message: entry or not");
  if (!got) return;
  check_bytes(got->key.view(), key, "build_parsed_message: key");
  check_bytes(got->raw_value.view(), text, "build_parsed_message: raw value");
  check_bytes(got->value.view(), *want, "build_parsed_message: value");
  check_eq(got->value.shares_block_with(got->raw_value), !has_backslash, "build_parsed_message: value block");
  check(!got->key.shares_block_with(got->raw_value), "build_parsed_message: key block");
  check_eq(got->line, static_cast<std::uint32_t>(line), "build_parsed_message: line");
  check_eq(got->col, static_cast<std::uint32_t>(col), "build_parsed_message: col");
  release_in_order(*got, key, text, *want, release_order);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!model::is_valid_utf8(text)) {
    // Outside the contract: any answer will do, as long as nothing is read out of bounds.
    if (!text.empty()) (void)util::decode_escape(text);
    (void)util::unescape_value(text);
    return 0;
  }
  if (!text.empty()) check_decode_escape(text);
  check_unescape_value(text);
  check_unescape_into(text);
  // Line and column above 32 bits must keep their low 32 bits.
  const std::uint64_t line = (std::uint64_t{size} << 32) | (size + 1);
  const unsigned release_order = size == 0 ? 0 : data[0];
  check_build(text, true, line, ~line, release_order);
  check_build(text, false, line, size, release_order / 3);
  return 0;
}
