#pragma once
// Reference reader of nested catalogues: a recursive descent over the bytes, straight from the
// JSON grammar (RFC 8259) and the reader's rules in docs/reader.md, sharing nothing with the
// module's iterative walk. Inputs are valid UTF-8 (the fuzzer checks that before it asks).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvath::fuzz::model {

// A token's first byte, its 1-based line and byte column, and its length in bytes.
struct ModelToken {
  std::size_t begin;
  std::uint64_t line;
  std::uint64_t col;
  std::size_t size;
};

// A path segment: a decoded member name, or an element's index.
using ModelSegment = std::variant<std::string, std::size_t>;

struct ModelLeaf {
  std::vector<ModelSegment> path;
  std::string value;  // decoded
  ModelToken value_token;
  ModelToken key_token;  // the nearest member name's, or the value's own where there is none
};

enum class ModelProblemKind { not_a_string, syntax_error };

struct ModelProblem {
  ModelProblemKind kind;
  std::uint64_t line;
  std::uint64_t col;
};

struct ModelRead {
  std::vector<ModelLeaf> entries;
  std::vector<ModelProblem> problems;  // at most one syntax error, and it is the last
};

[[nodiscard]] ModelRead read_catalogue(std::string_view text);

}  // namespace korvath::fuzz::model
