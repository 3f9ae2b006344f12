#pragma once
// One way for a test to run over every vector path of a routine: a parameterised suite is
// instantiated once per path of the routine's table that this CPU supports (named after the
// path), plus any extra entries, such as the plain reference.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/vector_paths.h"

namespace korvath::core {

// Failure messages show a path by its name.
template <class Fn>
void PrintTo(const VectorPath<Fn>& path, std::ostream* out) {
  *out << path.name;
}

// The paths of `table` that this CPU runs, in its order, then `extra`.
template <class Fn>
std::vector<VectorPath<Fn>> supported_paths(std::span<const VectorPath<Fn>> table,
                                            std::initializer_list<VectorPath<Fn>> extra = {}) {
  std::vector<VectorPath<Fn>> paths;
  for (const VectorPath<Fn>& path : table)
    if (path.supported()) paths.push_back(path);
  paths.insert(paths.end(), extra.begin(), extra.end());
  return paths;
}

struct PathName {
  template <class Fn>
  std::string operator()(const testing::TestParamInfo<VectorPath<Fn>>& info) const {
    return info.param.name;
  }
};

}  // namespace korvath::core

// Instantiates the parameterised `Suite` (a TestWithParam<VectorPath<Fn>>) over
// supported_paths(table, {extra...}).
#define KORVATH_EVERY_VECTOR_PATH(Suite, ...)                                                                    \
  INSTANTIATE_TEST_SUITE_P(EveryPath, Suite, ::testing::ValuesIn(::korvath::core::supported_paths(__VA_ARGS__)), \
                           ::korvath::core::PathName())
