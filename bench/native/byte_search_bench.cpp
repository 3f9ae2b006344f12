// The byte search on every path this CPU runs, against the plain loops and, for one needle,
// glibc memchr. Short ranges (8 to 64 bytes, the size of keys and values) are timed per call,
// with the needle in the last byte and the start cycling through every alignment; 1 MiB with
// no needle at all gives the throughput. The path that the public functions chose is printed
// in the context header as byte_search_path.
#include "util/byte_search.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvath::util;

constexpr char kNeedles[3] = {'"', '\\', '\n'};
constexpr std::size_t kAlignments = 64;
constexpr std::size_t kLong = 1 << 20;

const char* memchr_find_byte(const char* begin, const char* end, char a) noexcept {
  const void* found = std::memchr(begin, a, static_cast<std::size_t>(end - begin));
  return found ? static_cast<const char*>(found) : end;
}

struct Contender {
  std::string name;
  const ByteSearchPath* path;                                  // null for memchr
  const char* (*find_byte)(const char*, const char*, char) noexcept;  // one needle only, when path is null
};

const char* search(const Contender& who, int needles, const char* begin, const char* end) {
  if (!who.path) return who.find_byte(begin, end, kNeedles[0]);
  switch (needles) {
    case 1: return who.path->find_byte(begin, end, kNeedles[0]);
    case 2: return who.path->find_first_of2(begin, end, kNeedles[0], kNeedles[1]);
    default: return who.path->find_first_of3(begin, end, kNeedles[0], kNeedles[1], kNeedles[2]);
  }
}

// Lower-case letters and spaces: text that holds none of the needles.
std::vector<char> text_without_needles(std::size_t size) {
  std::mt19937 rng(3);
  std::vector<char> text(size);
  for (char& byte : text) byte = rng() % 6 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
  return text;
}

void fail(benchmark::State& state, const char* why) { state.SkipWithError(why); }

void bench_short(benchmark::State& state, Contender who, int needles, std::size_t length) {
  // One range per alignment, each ending in a needle, laid out back to back.
  std::vector<char> text = text_without_needles(kAlignments * (kAlignments + length));
  std::vector<const char*> begins;
  for (std::size_t i = 0; i < kAlignments; ++i) {
    char* begin = text.data() + i * (kAlignments + length) + i;
    begin[length - 1] = kNeedles[needles - 1];
    begins.push_back(begin);
  }
  for (const char* begin : begins)
    if (search(who, needles, begin, begin + length) != begin + length - 1) return fail(state, "wrong answer");
  std::size_t i = 0;
  for (auto _ : state) {
    const char* begin = begins[i++ % kAlignments];
    benchmark::DoNotOptimize(search(who, needles, begin, begin + length));
  }
}

void bench_long(benchmark::State& state, Contender who, int needles) {
  // Starts one byte past an allocation boundary, as a range inside a text mostly does.
  const std::vector<char> text = text_without_needles(kLong + 1);
  const char* const begin = text.data() + 1;
  const char* const end = text.data() + text.size();
  if (search(who, needles, begin, end) != end) return fail(state, "wrong answer");
  for (auto _ : state) {
    benchmark::DoNotOptimize(begin);
    benchmark::DoNotOptimize(search(who, needles, begin, end));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kLong));
}

}  // namespace

int main(int argc, char** argv) {
  static const ByteSearchPath naive_path{"naive", nullptr, naive::find_byte, naive::find_first_of2,
                                         naive::find_first_of3};
  static const ByteSearchPath dispatch_path{"dispatch", nullptr, find_byte, find_first_of2, find_first_of3};

  std::vector<Contender> contenders;
  const ByteSearchPaths paths = byte_search_paths();
  std::string compiled;
  for (const ByteSearchPath* path = paths.begin; path != paths.end; ++path) {
    compiled += std::string(compiled.empty() ? "" : ",") + path->name + (path->supported() ? "" : "(unsupported)");
    if (path->supported()) contenders.push_back({path->name, path, nullptr});
  }
  contenders.push_back({"dispatch", &dispatch_path, nullptr});
  contenders.push_back({"naive", &naive_path, nullptr});
  contenders.push_back({"memchr", nullptr, memchr_find_byte});

  for (int needles = 1; needles <= 3; ++needles) {
    for (const Contender& who : contenders) {
      if (!who.path && needles != 1) continue;
      const std::string prefix = "needles:" + std::to_string(needles) + "/" + who.name + "/";
      for (std::size_t length : {8, 16, 32, 64})
        benchmark::RegisterBenchmark((prefix + std::to_string(length)).c_str(), bench_short, who, needles, length);
      benchmark::RegisterBenchmark((prefix + "1MiB").c_str(), bench_long, who, needles);
    }
  }

  benchmark::AddCustomContext("byte_search_path", byte_search_path());
  benchmark::AddCustomContext("byte_search_paths_compiled", compiled);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("byte search: the public functions run the %s path\n", byte_search_path());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
