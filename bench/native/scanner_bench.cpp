// The scanner and the entry builder alone, without the host, over the catalogues that
// bench/run.js times: the real ones (read at run time) and the same generated ones (the
// generator below mirrors bench/lib/generate.js byte for byte; `--dump` shows its output).
// Also the UTF-8 check and the whole file read that parseJsonFile does first. Figures in GB/s
// of catalogue text and ns per entry.
//
//   scanner_bench [--corpus=DIR] [--shapes=ascii,mb,...] [--sizes=1000,...] [benchmark flags]
//   scanner_bench --search-path        the byte-search path this CPU uses
//   scanner_bench --scan-path          the entry-scan path this CPU uses
//   scanner_bench --dump=SHAPE:SIZE    one generated catalogue on standard output
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "corpus.h"
#include "napi/text_file.h"
#include "parser/message_scanner.h"
#include "util/alloc.h"
#include "util/byte_search.h"
#include "util/unescape.h"

namespace {

namespace fs = std::filesystem;
using korvath::parser::MessageScanner;

// --- The generator of bench/lib/generate.js. ---

constexpr std::uint32_t kSeed = 0x6b6f7276;

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // mulberry32
  std::uint32_t next() {
    state_ += 0x6d2b79f5u;
    std::uint32_t t = (state_ ^ (state_ >> 15)) * (state_ | 1u);
    t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
    return t ^ (t >> 14);
  }

 private:
  std::uint32_t state_;
};

const std::vector<std::string_view> kAsciiWords = {
    "account", "settings", "message", "room", "user", "error", "invite", "share", "upload", "server",
    "notification", "profile", "security", "device", "session", "search", "channel", "thread", "reply",
    "delete", "confirm", "cancel", "the", "a", "to", "of", "your", "is", "not", "available", "failed",
    "please", "try", "again", "later", "could", "verify", "key", "backup", "encryption", "link", "preview",
};
const std::vector<std::string_view> kMultibyteWords = {
    "café", "réglages", "größe", "сообщение", "комната", "ошибка", "メッセージ", "設定", "共有",
    "アップロード", "サーバー", "通知", "暗号化", "검색", "채널", "✓", "…", "🔑", "📎",
};
const std::vector<std::string_view> kEscapes = {
    "\\\"", "\\n", "\\\\", "\\t", "\\/", "\\u00e9", "\\u20AC", "\\uD83D\\uDE00",
};
const std::vector<std::string_view> kKeyJoiners = {".", "_", " "};

struct Shape {
  const char* name;
  bool multibyte;
  bool escapes;
};
constexpr Shape kShapes[] = {
    {"ascii", false, false}, {"ascii-esc", false, true}, {"mb", true, false}, {"mb-esc", true, true}};

std::string generate_catalogue(std::uint32_t entries, bool multibyte, bool escapes) {
  Random random(kSeed ^ entries ^ (multibyte ? 0x100u : 0u) ^ (escapes ? 0x200u : 0u));
  auto pick = [&](const std::vector<std::string_view>& list) { return list[random.next() % list.size()]; };
  auto word = [&] {
    if (multibyte && random.next() % 3 == 0) return pick(kMultibyteWords);
    return pick(kAsciiWords);
  };
  std::string text = "{\n";
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t key_words = 2 + random.next() % 3;
    const std::string_view joiner = pick(kKeyJoiners);
    std::string key(word());
    for (std::uint32_t w = 1; w < key_words; ++w) {
      key += joiner;
      key += word();
    }
    key += '_';
    key += std::to_string(i);
    const std::uint32_t value_words = 3 + random.next() % 6;
    std::string value(word());
    for (std::uint32_t w = 1; w < value_words; ++w) {
      value += ' ';
      if (escapes && random.next() % 16 == 0) value += pick(kEscapes);
      value += word();
    }
    if (i > 0) text += ",\n";
    text += "  \"";
    text += key;
    text += "\": \"";
    text += value;
    text += '"';
  }
  text += "\n}\n";
  return text;
}

const Shape* shape_named(std::string_view name) {
  for (const Shape& shape : kShapes)
    if (name == shape.name) return &shape;
  return nullptr;
}

std::string size_name(std::uint32_t entries) {
  if (entries % 1000000 == 0) return std::to_string(entries / 1000000) + "m";
  if (entries % 1000 == 0) return std::to_string(entries / 1000) + "k";
  return std::to_string(entries);
}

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
  while (scanner.next_raw_entry()) ++count;
  return count;
}

std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) parts.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

// The files of generated catalogues; removed when the process ends.
fs::path temp_directory;
void remove_temp_directory() {
  std::error_code ignored;
  if (!temp_directory.empty()) fs::remove_all(temp_directory, ignored);
}

// --- Benchmarks. ---

void report(benchmark::State& state, const Input& input) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["GBps"] = benchmark::Counter(iterations * static_cast<double>(input.text.size()) / 1e9,
                                              benchmark::Counter::kIsRate);
  state.counters["ns_per_entry"] = benchmark::Counter(iterations * static_cast<double>(input.entries) / 1e9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

// Entries taken per scanner call where the walk runs in batches, as in the module.
constexpr std::size_t kBatch = 64;

// The walk alone: keys and values as views, nothing copied.
void bench_scan(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    MessageScanner scanner(input->text);
    std::uint64_t count = 0;
    while (auto entry = scanner.next_raw_entry()) {
      benchmark::DoNotOptimize(entry->raw_value.data());
      ++count;
    }
    if (count != input->entries) state.SkipWithError("entry count changed");
  }
  report(state, *input);
}

// The same walk taken in batches, as parseJson takes it.
void bench_scan_batched(benchmark::State& state, const Input* input) {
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

// The walk with the entry builder: every key and value copied into shared texts, escapes decoded.
void bench_build(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    MessageScanner scanner(input->text);
    std::uint64_t count = 0;
    while (auto entry = scanner.next_entry()) {
      benchmark::DoNotOptimize(entry->value.data());
      ++count;
    }
    if (count != input->entries) state.SkipWithError("entry count changed");
  }
  report(state, *input);
}

// What parseJson does per entry besides host calls: the raw walk in batches, and one block per
// record holding its header, key and value (the layout of the module's records), the value
// decoded straight into it where it has a backslash. The blocks live until the walk ends, as the instances keep
// theirs.
struct RecordText {
  const char* bytes;
  std::uint32_t size;
  bool own_block;
  std::uint8_t form;
};
struct RecordHeader {
  RecordText key;
  RecordText value;
  std::uint32_t line;
  std::uint32_t col;
};
static_assert(sizeof(RecordHeader) == 40);

void bench_records(benchmark::State& state, const Input* input) {
  std::vector<RecordHeader*> records;
  records.reserve(input->entries);
  korvath::parser::RawEntry batch[kBatch];
  for (auto _ : state) {
    MessageScanner scanner(input->text);
    bool more = true;
    while (more) {
      const std::size_t got = scanner.next_raw_entries(batch, kBatch);
      more = got == kBatch;
      for (std::size_t i = 0; i < got; ++i) {
        const korvath::parser::RawEntry& entry = batch[i];
        auto* record = static_cast<RecordHeader*>(
            korvath::util::allocate_bytes(sizeof(RecordHeader) + entry.key.size() + entry.raw_value.size()));
        char* bytes = reinterpret_cast<char*>(record + 1);
        std::memcpy(bytes, entry.key.data(), entry.key.size());
        std::size_t value_size = entry.raw_value.size();
        if (entry.has_backslash) {
          const std::optional<std::size_t> decoded = korvath::util::unescape_into(entry.raw_value, bytes + entry.key.size());
          if (!decoded) {
            korvath::util::free_bytes(record);
            more = false;
            break;
          }
          value_size = *decoded;
        } else {
          std::memcpy(bytes + entry.key.size(), entry.raw_value.data(), value_size);
        }
        *record = RecordHeader{{bytes, static_cast<std::uint32_t>(entry.key.size()), false, 0},
                               {bytes + entry.key.size(), static_cast<std::uint32_t>(value_size), false, 0},
                               static_cast<std::uint32_t>(entry.line), static_cast<std::uint32_t>(entry.col)};
        records.push_back(record);
      }
    }
    if (records.size() != input->entries) state.SkipWithError("entry count changed");
    benchmark::DoNotOptimize(records.data());
    for (RecordHeader* record : records) korvath::util::free_bytes(record);
    records.clear();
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
    auto text = korvath::napi::read_text_file(input->path);
    if (!std::holds_alternative<korvath::napi::TextBlock>(text)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(std::get<korvath::napi::TextBlock>(text).view().data());
  }
  report(state, *input);
}


}  // namespace

int main(int argc, char** argv) {
  fs::path corpus = korvath::bench::default_corpus();
  std::vector<std::string> shapes = {"ascii", "ascii-esc", "mb", "mb-esc"};
  std::vector<std::uint32_t> sizes = {1000, 10000, 100000, 1000000};
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value_of = [&](std::string_view flag) { return arg.substr(flag.size()); };
    if (arg == "--search-path") {
      std::printf("%s\n", korvath::util::byte_search_path());
      return 0;
    } else if (arg == "--scan-path") {
      std::printf("%s\n", MessageScanner::chosen_scan_path());
      return 0;
    } else if (arg.rfind("--dump=", 0) == 0) {
      const std::string_view spec = value_of("--dump=");
      const std::size_t colon = spec.find(':');
      const Shape* shape = shape_named(spec.substr(0, colon));
      if (shape == nullptr || colon == std::string_view::npos) {
        std::fprintf(stderr, "--dump=SHAPE:SIZE, e.g. --dump=mb-esc:1k\n");
        return 2;
      }
      std::string size(spec.substr(colon + 1));
      std::uint32_t entries = static_cast<std::uint32_t>(std::strtoul(size.c_str(), nullptr, 10));
      if (size.back() == 'k') entries *= 1000;
      if (size.back() == 'm') entries *= 1000000;
      const std::string text = generate_catalogue(entries, shape->multibyte, shape->escapes);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    } else if (arg.rfind("--corpus=", 0) == 0) {
      corpus = std::string(value_of("--corpus="));
    } else if (arg.rfind("--shapes=", 0) == 0) {
      shapes = split(value_of("--shapes="));
    } else if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (const std::string& size : split(value_of("--sizes=")))
        sizes.push_back(static_cast<std::uint32_t>(std::stoul(size)));
    } else {
      rest.push_back(argv[i]);
    }
  }

  static std::vector<Input> inputs;  // benchmarks keep pointers into it
  for (const fs::path& file : korvath::bench::corpus_files(corpus)) {
    Input input{file.stem().string(), file.string(), korvath::bench::read_whole_file(file), 0};
    inputs.push_back(std::move(input));
  }
  temp_directory = fs::temp_directory_path() / ("korvath-scanner-bench-" + std::to_string(::getpid()));
  fs::create_directories(temp_directory);
  std::atexit(remove_temp_directory);
  for (std::uint32_t size : sizes) {
    for (const std::string& shape_name : shapes) {
      const Shape* shape = shape_named(shape_name);
      if (shape == nullptr) {
        std::fprintf(stderr, "unknown shape %s\n", shape_name.c_str());
        return 2;
      }
      Input input;
      input.name = "gen-" + shape_name + "-" + size_name(size);
      input.text = generate_catalogue(size, shape->multibyte, shape->escapes);
      input.path = (temp_directory / (input.name + ".json")).string();
      std::ofstream(input.path, std::ios::binary) << input.text;
      inputs.push_back(std::move(input));
    }
  }
  for (Input& input : inputs) input.entries = count_entries(input.text);

  for (const Input& input : inputs) {
    benchmark::RegisterBenchmark(("scan/" + input.name).c_str(), bench_scan, &input);
    benchmark::RegisterBenchmark(("scan_batched/" + input.name).c_str(), bench_scan_batched, &input);
    benchmark::RegisterBenchmark(("build/" + input.name).c_str(), bench_build, &input);
    benchmark::RegisterBenchmark(("records/" + input.name).c_str(), bench_records, &input);
    benchmark::RegisterBenchmark(("validate_utf8/" + input.name).c_str(), bench_validate_utf8, &input);
    benchmark::RegisterBenchmark(("read_file/" + input.name).c_str(), bench_read_file, &input);
  }

  benchmark::AddCustomContext("byte_search_path", korvath::util::byte_search_path());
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
