// UTF-16 to UTF-8 on every path this CPU runs and on the plain loop: the catalogues of the
// corpus in their UTF-16 form (what the host hands over for a catalogue string) and generated
// text of each mix of widths. Reports GB/s of UTF-8 written and ns per UTF-16 unit.
//
//   utf16_to_utf8_bench [--corpus=DIR] [benchmark flags]
//   utf16_to_utf8_bench [--corpus=DIR] --passes=N --case=NAME
//
// The second form runs one case (a benchmark's name, say corpus/element-ja/avx2) N times
// outside the benchmark loop and prints nothing else, for counting instructions per unit:
// take `perf stat -e instructions:u` of N passes less that of none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf16_to_utf8.h"
#include "corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace korvath::core;

struct Input {
  std::string name;
  std::u16string units;
};

// The corpus is valid UTF-8; anything else would be a corpus fault, so nothing is checked.
std::u16string utf16_of(std::string_view utf8) {
  std::u16string units;
  units.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (code < 0x10000) {
      units += static_cast<char16_t>(code);
    } else {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return units;
}

// Runs of ASCII and of another width, each run's length drawn from [1, max]: `others` gives
// the other units' range, `pairs` makes every other run one emoji instead.
std::u16string generated(std::size_t size, unsigned max_ascii_run, unsigned max_other_run, char16_t other_low,
                         char16_t other_high, bool pairs) {
  std::mt19937 rng(5);
  std::u16string units;
  while (units.size() < size) {
    for (unsigned n = 1 + rng() % max_ascii_run; n > 0; --n) units += static_cast<char16_t>(0x20 + rng() % 0x5F);
    if (pairs) {
      units += static_cast<char16_t>(0xD83D);
      units += static_cast<char16_t>(0xDE00 + rng() % 0x40);
      continue;
    }
    for (unsigned n = 1 + rng() % max_other_run; n > 0; --n)
      units += static_cast<char16_t>(other_low + rng() % (other_high - other_low + 1));
  }
  units.resize(size);
  return units;
}

std::vector<Input> generated_inputs() {
  constexpr std::size_t kSize = 1 << 18;
  return {
      {"gen/ascii_kana_kanji", generated(kSize, 12, 10, 0x3041, 0x9FA0, false)},
      {"gen/ascii_cyrillic", generated(kSize, 8, 8, 0x0410, 0x044F, false)},
      {"gen/ascii_accents", generated(kSize, 6, 1, 0x00C0, 0x00FF, false)},
      {"gen/ascii_mixed_widths", generated(kSize, 4, 4, 0x0080, 0x3FFF, false)},
      {"gen/cjk_only", generated(kSize, 1, 64, 0x4E00, 0x9FA0, false)},
      {"gen/ascii_emoji", generated(kSize, 24, 1, 0, 0, true)},
  };
}

struct Contender {
  std::string name;
  Utf16ToUtf8Fn encode;
};

void bench_encode(benchmark::State& state, const Input* input, Contender who) {
  std::string out(3 * input->units.size() + 2, '\0');
  std::size_t written = 0;
  for (auto _ : state) {
    written = who.encode(input->units.data(), input->units.size(), out.data());
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["GBps"] =
      benchmark::Counter(iterations * static_cast<double>(written) / 1e9, benchmark::Counter::kIsRate);
  state.counters["ns_per_unit"] = benchmark::Counter(iterations * static_cast<double>(input->units.size()) / 1e9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_unit"] = static_cast<double>(written) / static_cast<double>(input->units.size());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path corpus = korvath::bench::default_corpus();
  std::vector<char*> passed{argv[0]};
  long passes = -1;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--corpus=", 0) == 0)
      corpus = std::string(arg.substr(9));
    else if (arg.rfind("--passes=", 0) == 0)
      passes = std::stol(std::string(arg.substr(9)));
    else if (arg.rfind("--case=", 0) == 0)
      only = std::string(arg.substr(7));
    else
      passed.push_back(argv[i]);
  }
  int passed_count = static_cast<int>(passed.size());
  benchmark::Initialize(&passed_count, passed.data());

  static std::vector<Input> inputs;
  const std::vector<fs::path> files = korvath::bench::corpus_files(corpus);
  for (const fs::path& file : files)
    inputs.push_back({"corpus/" + file.stem().string(), utf16_of(korvath::bench::read_whole_file(file))});
  if (files.empty()) std::fprintf(stderr, "no corpus at %s: generated text only\n", corpus.string().c_str());
  for (Input& input : generated_inputs()) inputs.push_back(std::move(input));

  std::vector<Contender> contenders;
  std::string compiled;
  for (const Utf16ToUtf8Path& path : utf16_to_utf8_paths()) {
    compiled += compiled.empty() ? path.name : std::string(",") + path.name;
    if (path.supported()) contenders.push_back({path.name, path.function});
  }
  contenders.push_back({"naive", naive::utf16_to_utf8});

  if (passes >= 0) {
    for (const Input& input : inputs) {
      for (const Contender& who : contenders) {
        if (input.name + "/" + who.name != only) continue;
        std::string out(3 * input.units.size() + 2, '\0');
        for (long pass = 0; pass < passes; ++pass) {
          benchmark::DoNotOptimize(who.encode(input.units.data(), input.units.size(), out.data()));
          benchmark::ClobberMemory();
        }
        return 0;
      }
    }
    std::fprintf(stderr, "no case %s\n", only.c_str());
    return 1;
  }

  for (const Input& input : inputs)
    for (const Contender& who : contenders)
      benchmark::RegisterBenchmark((input.name + "/" + who.name).c_str(), bench_encode, &input, who);

  benchmark::AddCustomContext("utf16_to_utf8_path", utf16_to_utf8_path());
  benchmark::AddCustomContext("utf16_to_utf8_paths_compiled", compiled);
  benchmark::AddCustomContext("corpus", corpus.string());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
