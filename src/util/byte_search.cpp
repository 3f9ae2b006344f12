// Placeholder: the plain loops only, until the vector paths land.
#include "util/byte_search.h"

#include <iterator>

namespace korvath::util {

namespace naive {
const char* find_byte(const char* begin, const char* end, char a) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a) return begin;
  return end;
}
const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b) return begin;
  return end;
}
const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b || *begin == c) return begin;
  return end;
}
}  // namespace naive

namespace {
bool always() noexcept { return true; }
constexpr ByteSearchPath kPaths[] = {
    {"scalar", always, naive::find_byte, naive::find_first_of2, naive::find_first_of3},
};
}  // namespace

const char* find_byte(const char* begin, const char* end, char a) noexcept { return naive::find_byte(begin, end, a); }
const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept {
  return naive::find_first_of2(begin, end, a, b);
}
const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept {
  return naive::find_first_of3(begin, end, a, b, c);
}
const char* byte_search_path() noexcept { return "scalar"; }
ByteSearchPaths byte_search_paths() noexcept { return {std::begin(kPaths), std::end(kPaths)}; }

}  // namespace korvath::util
