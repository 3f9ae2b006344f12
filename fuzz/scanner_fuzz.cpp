// Differential fuzzing of the message scanner and the entry builder together: on every valid
// UTF-8 text, both walks of MessageScanner (raw views, and built entries) must cut the same
// entries, at the same positions, and stop in the same state as the byte-at-a-time reference.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/message_record.h"
#include "fuzz_check.h"
#include "model/reference_scanner.h"
#include "model/reference_utf8.h"
#include "parser/message_scanner.h"

namespace {

using korvath::fuzz::check;
using korvath::fuzz::check_bytes;
using korvath::fuzz::check_eq;
namespace model = korvath::fuzz::model;

// The next entry of the walk, one at a time, so that the state after each can be checked.
std::optional<korvath::parser::RawEntry> next_one(korvath::parser::MessageScanner& scanner) {
  korvath::parser::RawEntry entry{};
  if (scanner.next_raw_entries(&entry, 1) == 0) return std::nullopt;
  return entry;
}

void check_state(const korvath::parser::MessageScanner& scanner, const model::ScanState& expected, const char* where) {
  check_eq(scanner.pos(), expected.pos, where);
  check_eq(scanner.line_no(), expected.line_no, where);
  check_eq(scanner.line_start(), expected.line_start, where);
  check_eq(scanner.finished(), expected.finished, where);
}

// The walk has ended: the fields that docs/malformed.md defines match, and the end is final.
// The scanner marks every end as finished (the reference leaves that flag false after some of
// them), so only its being set is checked.
void check_ended(korvath::parser::MessageScanner& scanner, const model::ScanState& expected) {
  check_eq(scanner.pos(), expected.pos, "pos at the end");
  check_eq(scanner.line_no(), expected.line_no, "line_no at the end");
  check_eq(scanner.line_start(), expected.line_start, "line_start at the end");
  check(scanner.finished(), "finished at the end");
  check(!next_one(scanner), "an entry after the end");
  check_eq(scanner.pos(), expected.pos, "pos moved after the end");
}

// A view the scanner hands out lies inside the text and starts where the reference says.
void check_view(std::string_view view, std::string_view text, std::size_t begin, std::size_t end, const char* what) {
  check(view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size(), what);
  check_eq(static_cast<std::uint64_t>(view.data() - text.data()), begin, what);
  check_eq(view.size(), end - begin, what);
}

void check_raw_walk(std::string_view text, const model::ModelWalk& expected, std::string_view path) {
  korvath::parser::MessageScanner scanner(text, path);
  check_state(scanner, expected.start, "state after the opening skip");
  for (const model::ModelEntry& want : expected.entries) {
    const std::optional<korvath::parser::RawEntry> got = next_one(scanner);
    check(got.has_value(), "raw walk ended before the reference");
    check_view(got->key, text, want.key_begin, want.key_end, "key view");
    check_view(got->raw_value, text, want.value_begin, want.value_end, "value view");
    check_eq(got->has_backslash, want.has_backslash, "has_backslash");
    check_eq(got->line, want.line, "line");
    check_eq(got->col, want.col, "col");
    check_state(scanner, want.after, "state after an entry");
  }
  check(!next_one(scanner), "raw walk went on past the reference");
  check_ended(scanner, expected.end);
}

// The same walk in batches of three: the same entries, and the end where the reference has it.
void check_batched_walk(std::string_view text, const model::ModelWalk& expected) {
  korvath::parser::MessageScanner scanner(text);
  constexpr std::size_t kBatch = 3;
  korvath::parser::RawEntry batch[kBatch];
  std::size_t index = 0;
  for (;;) {
    const std::size_t count = scanner.next_raw_entries(batch, kBatch);
    for (std::size_t i = 0; i < count; ++i, ++index) {
      check(index < expected.entries.size(), "batched walk went on past the reference");
      const model::ModelEntry& want = expected.entries[index];
      check_view(batch[i].key, text, want.key_begin, want.key_end, "batched key view");
      check_view(batch[i].raw_value, text, want.value_begin, want.value_end, "batched value view");
      check_eq(batch[i].line, want.line, "batched line");
      check_eq(batch[i].col, want.col, "batched col");
    }
    if (count < kBatch) break;
  }
  check_eq(index, expected.entries.size(), "batched walk: entries");
  check_ended(scanner, expected.end);
}

// The batch walk with each entry built into a record, as a parse builds it: up to the first
// malformed escape, every record holds the reference's key and decoded value.
void check_built_walk(std::string_view text, const model::ModelWalk& expected) {
  korvath::parser::MessageScanner scanner(text);
  constexpr std::size_t kBatch = 64;
  korvath::parser::RawEntry batch[kBatch];
  korvath::core::OwnedMessageBlock block(korvath::core::MessageBlock::try_create());
  std::size_t index = 0;
  for (std::size_t count = kBatch; count == kBatch;) {
    count = scanner.next_raw_entries(batch, kBatch);
    for (std::size_t i = 0; i < count; ++i, ++index) {
      check(index < expected.entries.size(), "built walk went on past the reference");
      const model::ModelEntry& want = expected.entries[index];
      const korvath::parser::RawEntry& entry = batch[i];
      const bool built = korvath::core::build_record(*block, entry.key, entry.raw_value, entry.has_backslash,
                                                     entry.line, entry.col) == korvath::core::BuildFailure::none;
      const korvath::core::MessageRecord* got = built ? &(*block)[block->size() - 1] : nullptr;
      if (!want.value) {
        check(got == nullptr, "an entry with a malformed escape was built");
        return;
      }
      check(got != nullptr, "a well-formed entry was refused");
      check_bytes(got->key.view(), text.substr(want.key_begin, want.key_end - want.key_begin), "key");
      check_bytes(got->value.view(), *want.value, "decoded value");
      check(model::is_valid_utf8(got->value.view()), "decoded value is not UTF-8");
      check_eq(got->line, static_cast<std::uint32_t>(want.line), "line");
      check_eq(got->col, static_cast<std::uint32_t>(want.col), "col");
    }
  }
  check_eq(index, expected.entries.size(), "built walk: entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The module only ever scans valid UTF-8; other inputs are outside the contract.
  if (!model::is_valid_utf8(text)) return -1;
  const model::ModelWalk expected = model::walk(text);
  for (const korvath::parser::MessageScanner::ScanPath& path : korvath::parser::MessageScanner::scan_paths())
    if (path.supported()) check_raw_walk(text, expected, path.name);
  check_batched_walk(text, expected);
  check_built_walk(text, expected);
  return 0;
}
