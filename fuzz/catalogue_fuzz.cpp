// Differential fuzzing of the nested reader's walk: on every valid UTF-8 text, the walk over
// each block-classifier path must find the entries and problems of the recursive reference,
// with the same paths, decoded texts and token places, and every token must lie in the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_classes.h"
#include "fuzz_check.h"
#include "model/reference_catalogue.h"
#include "model/reference_utf8.h"
#include "parser/catalogue_walk.h"

namespace {

using korvath::fuzz::check;
using korvath::fuzz::check_bytes;
using korvath::fuzz::check_eq;
namespace model = korvath::fuzz::model;
namespace parser = korvath::parser;

// The end of the token is summed in 64 bits, so that narrower fields cannot wrap around and pass
// the bound. The bound is checked first because it needs no reference; the place is then compared
// field by field.
void check_token(const parser::TokenPlace& fast, const model::ModelToken& want, std::size_t text_size,
                 const char* what) {
  check(std::uint64_t{fast.begin} + fast.size <= text_size, what);
  check_eq(fast.begin, want.begin, what);
  check_eq(fast.line, want.line, what);
  check_eq(fast.col, want.col, what);
  check_eq(fast.size, want.size, what);
}

// Nodes link from child to parent, so the path is compared from its last segment back to its
// first. For the path a, b, 0 the element index 0 is checked first, then "b", then "a", and the
// parent after that must be kNoNode.
void check_path(const parser::CatalogueRead& read, std::uint32_t node, const model::ModelLeaf& want) {
  for (std::size_t depth = want.path.size(); depth-- > 0;) {
    // This must come before the lookup below, since kNoNode is not an index into the nodes.
    check(node != parser::kNoNode, "the path is shorter than the reference's");
    const parser::PathNode& segment = read.nodes[node];
    if (const auto* index = std::get_if<std::size_t>(&want.path[depth])) {
      check(segment.is_element(), "a member where the reference has an element");
      check_eq(segment.index, *index, "element index");
    } else {
      check(!segment.is_element(), "an element where the reference has a member");
      check_bytes(segment.name, std::get<std::string>(want.path[depth]), "member name");
    }
    node = segment.parent;
  }
  check(node == parser::kNoNode, "the path is longer than the reference's");
}

// Each count is compared before its loop. A mismatch aborts there, so the indexing by the
// reference's count stays within the fast reader's vectors.
void check_walk(std::string_view text, const model::ModelRead& want, korvath::core::ClassifyBlockFn classify) {
  const parser::CatalogueRead read = parser::read_catalogue(text, classify);
  check_eq(read.entries.size(), want.entries.size(), "number of entries");
  for (std::size_t i = 0; i < want.entries.size(); ++i) {
    const parser::CatalogueItem& got = read.entries[i];
    check_path(read, got.node, want.entries[i]);
    check_bytes(got.value, want.entries[i].value, "decoded value");
    check_token(got.value_token, want.entries[i].value_token, text.size(), "value token");
    check_token(got.key_token, want.entries[i].key_token, text.size(), "key token");
  }
  check_eq(read.problems.size(), want.problems.size(), "number of problems");
  for (std::size_t i = 0; i < want.problems.size(); ++i) {
    const parser::CatalogueProblem& got = read.problems[i];
    // The two readers have separate enums, so the reference's kind is translated before it is
    // compared.
    check(got.kind == (want.problems[i].kind == model::ModelProblemKind::syntax_error
                           ? parser::ProblemKind::syntax_error
                           : parser::ProblemKind::not_a_string),
          "problem kind");
    check_eq(got.line, want.problems[i].line, "problem line");
    check_eq(got.col, want.problems[i].col, "problem col");
    // The reference keeps no message text, so just the nine-byte prefix is checked. A shorter
    // message gives a shorter view, which compares unequal.
    check(std::string_view(got.message).substr(0, 9) == "expected ", "a message says what was expected");
  }
}

}  // namespace

// Returning -1 tells libFuzzer to leave the input out of the corpus. The test for valid UTF-8
// comes before both readers run, because the reference relies on it too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The module only ever reads valid UTF-8; other inputs are outside the contract.
  if (!model::is_valid_utf8(text)) return -1;
  // The reference does not depend on the classifier, so one read serves for every path.
  const model::ModelRead want = model::read_catalogue(text);
  for (const korvath::core::ByteClassPath& path : korvath::core::byte_class_paths())
    if (path.supported()) check_walk(text, want, path.function);
  return 0;
}
