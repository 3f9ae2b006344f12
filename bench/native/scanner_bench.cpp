// The scanner and the entry builder alone, without the host, over the catalogues that
// bench/run.js times: the real ones and the generated ones, which bench/lib/generate.js writes
// (`node bench/lib/generate.js DIR`). Also the UTF-8 check and the whole file read that
// parseJsonFile does first. Figures in GB/s of catalogue text and ns per entry.
//
//   scanner_bench [--corpus=DIR] [--generated=DIR] [benchmark flags]
//   scanner_bench --scan-path          the entry-scan path this CPU uses
//   scanner_bench --dump=SHAPE:SIZE    one generated catalogue on standard output
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/alloc.h"
#include "core/message_record.h"
#include "core/text_file.h"
#include "corpus.h"
#include "parser/message_scanner.h"

namespace {

namespace fs = std::filesystem;
using korvath::parser::MessageScanner;

// --- Inputs. ---

struct Input {
  std::string name;
  std::string path;  // a file holding `text`, for the file read
  std::string text;
  std::uint64_t entries = 0;
};

std::uint64_t count_entries(std::string_view text) {
  MessageScanner scanner(text);
  std::uint64_t count = 0;
  korvath::parser::RawEntry batch[64];
  for (std::size_t got = 64; got == 64;) count += got = scanner.next_raw_entries(batch, 64);
  return count;
}

// --- Benchmarks. ---

void report(benchmark::State& state, const Input& input) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["GBps"] =
      benchmark::Counter(iterations * static_cast<double>(input.text.size()) / 1e9, benchmark::Counter::kIsRate);
  state.counters["ns_per_entry"] = benchmark::Counter(iterations * static_cast<double>(input.entries) / 1e9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

// Entries taken per scanner call where the walk runs in batches, as in the module.
constexpr std::size_t kBatch = 64;

// The walk alone, in batches as parseJson takes it: keys and values as views, nothing copied.
void bench_scan(benchmark::State& state, const Input* input) {
  korvath::parser::RawEntry batch[kBatch];
  for (auto _ : state) {
    MessageScanner scanner(input->text);
    std::uint64_t count = 0;
    for (;;) {
      const std::size_t got = scanner.next_raw_entries(batch, kBatch);
      benchmark::DoNotOptimize(batch[0].raw_value.data());
      count += got;
      if (got < kBatch) break;
    }
    if (count != input->entries) state.SkipWithError("entry count changed");
  }
  report(state, *input);
}

// What parseJson does per entry besides host calls: the batch walk and the entry builder, one
// record per entry in the parse's block (the module's own), the value decoded straight into it
// where it has a backslash. The block lives until the walk ends, as the instances keep it.
void bench_records(benchmark::State& state, const Input* input) {
  korvath::parser::RawEntry batch[kBatch];
  for (auto _ : state) {
    korvath::core::OwnedMessageBlock block(korvath::core::MessageBlock::try_create());
    MessageScanner scanner(input->text);
    for (bool more = true; more;) {
      const std::size_t got = scanner.next_raw_entries(batch, kBatch);
      more = got == kBatch;
      for (std::size_t i = 0; i < got; ++i) {
        const korvath::parser::RawEntry& entry = batch[i];
        if (korvath::core::build_record(*block, entry.key, entry.raw_value, entry.has_backslash, entry.line,
                                        entry.col) != korvath::core::BuildFailure::none) {
          more = false;
          break;
        }
      }
    }
    if (block->size() != input->entries) state.SkipWithError("entry count changed");
    benchmark::DoNotOptimize(block.get());
  }
  report(state, *input);
}

void bench_validate_utf8(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    bool valid = simdjson::validate_utf8(input->text.data(), input->text.size());
    benchmark::DoNotOptimize(valid);
    if (!valid) state.SkipWithError("not UTF-8");
  }
  report(state, *input);
}

// parseJsonFile's first step: open, size, read and check (the file is in the page cache).
void bench_read_file(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    auto text = korvath::core::read_text_file(input->path);
    if (!std::holds_alternative<korvath::core::TextBlock>(text)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(std::get<korvath::core::TextBlock>(text).view().data());
  }
  report(state, *input);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path corpus = korvath::bench::default_corpus();
  fs::path generated;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value_of = [&](std::string_view flag) { return arg.substr(flag.size()); };
    if (arg == "--scan-path") {
      std::printf("%s\n", MessageScanner::chosen_scan_path());
      return 0;
    } else if (arg.rfind("--corpus=", 0) == 0) {
      corpus = std::string(value_of("--corpus="));
    } else if (arg.rfind("--generated=", 0) == 0) {
      generated = std::string(value_of("--generated="));
    } else {
      rest.push_back(argv[i]);
    }
  }

  static std::vector<Input> inputs;  // benchmarks keep pointers into it
  for (const fs::path& folder : {corpus, generated}) {
    if (folder.empty()) continue;
    for (const fs::path& file : korvath::bench::corpus_files(folder)) {
      inputs.push_back(Input{file.stem().string(), file.string(), korvath::bench::read_whole_file(file), 0});
    }
  }
  for (Input& input : inputs) input.entries = count_entries(input.text);

  for (const Input& input : inputs) {
    benchmark::RegisterBenchmark(("scan/" + input.name).c_str(), bench_scan, &input);
    benchmark::RegisterBenchmark(("records/" + input.name).c_str(), bench_records, &input);
    benchmark::RegisterBenchmark(("validate_utf8/" + input.name).c_str(), bench_validate_utf8, &input);
    benchmark::RegisterBenchmark(("read_file/" + input.name).c_str(), bench_read_file, &input);
  }

  benchmark::AddCustomContext("scan_path", MessageScanner::chosen_scan_path());
  benchmark::AddCustomContext("simdjson_implementation", simdjson::get_active_implementation()->name());
  benchmark::AddCustomContext("corpus", corpus.string());
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
