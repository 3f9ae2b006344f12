// AddressMap against the cases where open addressing goes wrong: keys that share a home slot,
// runs that wrap around the table's end, erasure from the middle of a run (which must keep the
// rest reachable), growth, and a long random mix checked against std::unordered_map.
#include "core/address_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace korvath::core {
namespace {

const void* address(std::uintptr_t n) { return reinterpret_cast<const void*>(n); }

TEST(AddressMap, InsertFindEraseTable) {
  enum class Op { insert, erase, find };
  struct Step {
    Op op;
    std::uintptr_t key;
    int value;     // inserted value
    int expected;  // value found, replaced or erased; -1 for none
  };
  // 16-byte strides, as consecutive records come from an allocator.
  const Step steps[] = {
      {Op::find, 0x1000, 0, -1},   {Op::erase, 0x1000, 0, -1}, {Op::insert, 0x1000, 1, -1}, {Op::insert, 0x1010, 2, -1},
      {Op::insert, 0x1020, 3, -1}, {Op::find, 0x1010, 0, 2},   {Op::insert, 0x1010, 4, 2},  {Op::find, 0x1010, 0, 4},
      {Op::erase, 0x1010, 0, 4},   {Op::find, 0x1010, 0, -1},  {Op::find, 0x1000, 0, 1},    {Op::find, 0x1020, 0, 3},
      {Op::erase, 0x1010, 0, -1},  {Op::find, 0, 0, -1},       {Op::erase, 0, 0, -1},
  };
  AddressMap<int> map;
  std::size_t size = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    int got = -1;
    if (step.op == Op::insert) {
      if (const int* held = map.find(address(step.key)); held != nullptr) {
        got = *held;
      } else {
        ++size;
      }
      ASSERT_TRUE(map.insert_or_assign(address(step.key), step.value));
    } else if (step.op == Op::erase) {
      const std::optional<int> erased = map.erase(address(step.key));
      if (erased) {
        got = *erased;
        --size;
      }
    } else if (const int* found = map.find(address(step.key)); found != nullptr) {
      got = *found;
    }
    EXPECT_EQ(got, step.expected);
    EXPECT_EQ(map.size(), size);
  }
}

// Keys found by brute force to share one home slot of the smallest table, so they form one
// run; erasing each position of the run (first, middle, last) must leave every other key found.
TEST(AddressMap, EraseFromEveryPositionOfACollidingRun) {
  AddressMap<std::uintptr_t> probe;
  ASSERT_TRUE(probe.insert_or_assign(address(8), 0));
  const std::size_t capacity = probe.capacity();
  auto home = [&](std::uintptr_t key) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - __builtin_ctzll(capacity)));
  };
  // Homes at the table's last slot, so the run wraps round to slot 0.
  std::vector<std::uintptr_t> run;
  for (std::uintptr_t key = 16; run.size() < 5; key += 16) {
    if (home(key) == capacity - 1) run.push_back(key);
  }
  for (std::size_t victim = 0; victim < run.size(); ++victim) {
    SCOPED_TRACE(victim);
    AddressMap<std::uintptr_t> map;
    for (std::uintptr_t key : run) ASSERT_TRUE(map.insert_or_assign(address(key), key));
    ASSERT_EQ(map.capacity(), capacity);
    EXPECT_EQ(map.erase(address(run[victim])), run[victim]);
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::uintptr_t* found = map.find(address(run[i]));
      if (i == victim) {
        EXPECT_EQ(found, nullptr);
      } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, run[i]);
      }
    }
  }
}

TEST(AddressMap, GrowsAndShrinksKeepingEveryEntry) {
  AddressMap<std::uintptr_t> map;
  for (std::uintptr_t key = 16; key <= 16 * 10000; key += 16) ASSERT_TRUE(map.insert_or_assign(address(key), key * 3));
  EXPECT_EQ(map.size(), 10000u);
  EXPECT_GE(map.capacity(), 2 * map.size());
  const std::size_t grown = map.capacity();
  // Erasing all but every 100th entry gives most of the room back; the rest stay found.
  for (std::uintptr_t key = 16; key <= 16 * 10000; key += 16) {
    if (key % 1600 != 0) {
      ASSERT_EQ(map.erase(address(key)), key * 3) << key;
    }
  }
  EXPECT_EQ(map.size(), 100u);
  EXPECT_LE(map.capacity(), grown / 16);
  EXPECT_GE(map.capacity(), 2 * map.size());
  for (std::uintptr_t key = 1600; key <= 16 * 10000; key += 1600) ASSERT_EQ(*map.find(address(key)), key * 3) << key;
}

#if defined(__linux__)
// The address space this process has mapped, from /proc.
std::size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(AddressMap, AGrowthThatCannotBeAllocatedFailsTheInsertAndKeepsTheTable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator ends the process instead of answering null";
#endif
  if (std::getenv("KORVATH_EMULATED") != nullptr) {
    GTEST_SKIP() << "under emulation the limit binds the emulator's own memory, which then dies";
  }
  const std::size_t mapped = mapped_bytes();
  ASSERT_GT(mapped, 0u);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // Room for a table of 64 MiB and its successor, not for one of 128 MiB beside the next.
  const rlimit limited{mapped + (std::size_t{256} << 20), saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  AddressMap<std::uintptr_t> map;
  std::uintptr_t key = 16;
  bool entered = true;
  for (; key < (std::uintptr_t{1} << 40); key += 16) {
    entered = map.insert_or_assign(address(key), key);
    if (!entered) break;
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  ASSERT_FALSE(entered);
  EXPECT_EQ(map.size(), key / 16 - 1);
  EXPECT_EQ(map.find(address(key)), nullptr);
  for (std::uintptr_t kept = 16; kept < key; kept += 16 * 997) ASSERT_EQ(*map.find(address(kept)), kept) << kept;
  // With room again, the same insert grows the table.
  EXPECT_TRUE(map.insert_or_assign(address(key), key));
  EXPECT_EQ(*map.find(address(key)), key);
}
#endif

TEST(AddressMap, MovesItsEntries) {
  AddressMap<std::uintptr_t> map;
  for (std::uintptr_t key = 16; key <= 16 * 10000; key += 16) ASSERT_TRUE(map.insert_or_assign(address(key), key * 3));
  AddressMap<std::uintptr_t> moved = std::move(map);
  EXPECT_EQ(map.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from map is empty
  EXPECT_EQ(map.find(address(16)), nullptr);
  for (std::uintptr_t key = 16; key <= 16 * 10000; key += 16) {
    const std::uintptr_t* found = moved.find(address(key));
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, key * 3);
  }
}

TEST(AddressMap, RandomMixAgreesWithUnorderedMap) {
  // Key spaces small enough that inserts, replacements, erasures and misses all happen often:
  // one region of a small table, and packed runs in many regions of a table large enough to
  // place keys by region, where the runs of different regions overlap and wrap.
  struct KeySpace {
    const char* name;
    std::uintptr_t regions;
    std::uintptr_t per_region;
    std::uint32_t steps;
  };
  for (const KeySpace space : {KeySpace{"one region", 1, 3000, 200000}, KeySpace{"many regions", 64, 1200, 400000}}) {
    SCOPED_TRACE(space.name);
    std::mt19937_64 random(20261220);
    AddressMap<std::uint32_t> map;
    std::unordered_map<std::uintptr_t, std::uint32_t> reference;
    std::uniform_int_distribution<std::uintptr_t> regions(0, space.regions - 1);
    std::uniform_int_distribution<std::uintptr_t> offsets(1, space.per_region);
    for (std::uint32_t i = 0; i < space.steps; ++i) {
      const std::uintptr_t key = (regions(random) << 16) + offsets(random) * 16;
      switch (random() % 3) {
        case 0: {
          const std::uint32_t* found = map.find(address(key));
          const std::optional<std::uint32_t> held = found ? std::optional(*found) : std::nullopt;
          ASSERT_TRUE(map.insert_or_assign(address(key), i));
          const auto [entry, inserted] = reference.try_emplace(key, i);
          ASSERT_EQ(held.has_value(), !inserted) << i;
          if (!inserted) {
            ASSERT_EQ(*held, entry->second) << i;
            entry->second = i;
          }
          break;
        }
        case 1: {
          const std::optional<std::uint32_t> erased = map.erase(address(key));
          const auto entry = reference.find(key);
          ASSERT_EQ(erased.has_value(), entry != reference.end()) << i;
          if (erased) {
            ASSERT_EQ(*erased, entry->second) << i;
            reference.erase(entry);
          }
          break;
        }
        default: {
          const std::uint32_t* found = map.find(address(key));
          const auto entry = reference.find(key);
          ASSERT_EQ(found != nullptr, entry != reference.end()) << i;
          if (found) {
            ASSERT_EQ(*found, entry->second) << i;
          }
        }
      }
      ASSERT_EQ(map.size(), reference.size());
    }
    for (const auto& [key, value] : reference) ASSERT_EQ(*map.find(address(key)), value);
    if (space.regions > 1) {
      EXPECT_GE(map.capacity(), 4096u);  // keys were placed by region
    }
  }
}

}  // namespace
}  // namespace korvath::core
