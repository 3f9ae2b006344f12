#pragma once
// AddressMap: a map from non-null addresses to small values, held flat in one block.
//
// Open addressing with linear probing over a power-of-two table, slots chosen by a
// multiplicative hash of the address's region (see `home`), deletion by shifting the following run back (no
// tombstones, so probes stay short however many entries come and go). Every insert, lookup
// and erase touches one run of adjacent slots and allocates nothing except when the table
// grows or, once it is mostly empty, shrinks; a growth that cannot be allocated fails the insert. Not thread-safe; the
// null address is never a key (it marks an empty slot).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/alloc.h"

namespace korvath::core {

template <class Value>
class AddressMap {
  static_assert(std::is_trivially_copyable_v<Value>, "slots are moved as bytes");

 public:
  AddressMap() noexcept = default;
  AddressMap(const AddressMap&) = delete;
  AddressMap& operator=(const AddressMap&) = delete;
  AddressMap(AddressMap&& other) noexcept { move_from(other); }
  AddressMap& operator=(AddressMap&& other) noexcept {
    if (this != &other) {
      free_bytes(slots_);
      move_from(other);
    }
    return *this;
  }
  ~AddressMap() { free_bytes(slots_); }

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::size_t capacity() const noexcept { return slots_ == nullptr ? 0 : mask_ + 1; }

  // The value held for `key`, or nullptr.
  [[nodiscard]] Value* find(const void* key) noexcept {
    if (slots_ == nullptr || key == nullptr) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) return &slot.value;
      if (slot.key == nullptr) return nullptr;
    }
  }
  [[nodiscard]] bool contains(const void* key) noexcept { return find(key) != nullptr; }

  // Enters `value` for `key` (not null), in place of the value held for it. Answers false,
  // having changed nothing, when the table must grow and the room cannot be allocated.
  [[nodiscard]] bool insert_or_assign(const void* key, Value value) noexcept {
    if ((size_ + 1) * 2 > capacity() && !rehash(capacity() == 0 ? kMinimumCapacity : capacity() * 2)) return false;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) {
        slot.value = value;
        return true;
      }
      if (slot.key == nullptr) {
        slot.key = key;
        slot.value = value;
        ++size_;
        return true;
      }
    }
  }

  // Removes `key` and answers its value, or nullopt when it was not there.
  std::optional<Value> erase(const void* key) noexcept {
    if (slots_ == nullptr || key == nullptr) return std::nullopt;
    std::size_t hole = home(key);
    while (slots_[hole].key != key) {
      if (slots_[hole].key == nullptr) return std::nullopt;
      hole = (hole + 1) & mask_;
    }
    const Value removed = slots_[hole].value;
    // Pull back every later slot of the run whose home does not lie in (hole, slot], so that
    // each remaining key stays reachable from its home without crossing an empty slot.
    for (std::size_t next = (hole + 1) & mask_; slots_[next].key != nullptr; next = (next + 1) & mask_) {
      const std::size_t wanted = home(slots_[next].key);
      if (((next - wanted) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole].key = nullptr;
    --size_;
    // Give the room back once most entries have gone (as after a large result is collected);
    // halving at an eighth full leaves it a quarter full, far from the next growth. Without
    // room for the smaller table the larger one stays.
    if (size_ * 8 < capacity() && capacity() > kMinimumCapacity) (void)rehash(capacity() / 2);
    return removed;
  }

 private:
  struct Slot {
    const void* key;
    Value value;
  };
  static constexpr std::size_t kMinimumCapacity = 64;
  // Addresses are placed by regions of 64 KiB: 4096 slots, one per 16 bytes.
  static constexpr unsigned kRegionBits = 16;
  static constexpr std::size_t kRegionSlots = std::size_t{1} << (kRegionBits - 4);

  // Fibonacci hashing of the address's region picks where that region starts in the table;
  // within a region, addresses keep their order, one slot per 16 bytes. Blocks that an
  // allocator hands out one after another thus sit in neighbouring slots, and a walk over
  // them (wrapping, reading, finalising) streams through the table instead of missing the
  // cache on every entry. A table smaller than a region is hashed by the whole address.
  [[nodiscard]] std::size_t home(const void* key) const noexcept {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    if (mask_ < kRegionSlots) return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift_);
    const auto region_start = static_cast<std::size_t>(((bits >> kRegionBits) * 0x9E3779B97F4A7C15ULL) >> shift_);
    return (region_start + static_cast<std::size_t>((bits >> 4) & (kRegionSlots - 1))) & mask_;
  }

  // Moves every entry into a table of `new_capacity` slots; answers false, keeping the table
  // as it is, when that cannot be allocated.
  [[nodiscard]] bool rehash(std::size_t new_capacity) noexcept {
    auto* new_slots = static_cast<Slot*>(try_allocate_bytes(new_capacity * sizeof(Slot)));
    if (new_slots == nullptr) return false;
    const std::size_t old_capacity = capacity();
    Slot* old_slots = std::exchange(slots_, new_slots);
    std::memset(static_cast<void*>(slots_), 0, new_capacity * sizeof(Slot));
    mask_ = new_capacity - 1;
    shift_ = 64;
    for (std::size_t c = new_capacity; c > 1; c >>= 1) --shift_;
    for (std::size_t i = 0; i < old_capacity; ++i) {
      if (old_slots[i].key == nullptr) continue;
      std::size_t j = home(old_slots[i].key);
      while (slots_[j].key != nullptr) j = (j + 1) & mask_;
      slots_[j] = old_slots[i];
    }
    free_bytes(old_slots);
    return true;
  }

  void move_from(AddressMap& other) noexcept {
    slots_ = std::exchange(other.slots_, nullptr);
    mask_ = std::exchange(other.mask_, 0);
    shift_ = std::exchange(other.shift_, 64);
    size_ = std::exchange(other.size_, 0);
  }

  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace korvath::core
