// message_to_js and the record block's host part against a fake host whose calls can be made
// to fail, for the paths that no JavaScript input reaches: what each failure reports, that a
// block is destroyed whether the conversion fails or its handle is collected (the sanitizer
// build's leak check sees a block that is not), the checks of what the instance maker left in
// the array, and the check from a handle and index to a record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/message_record.h"
#include "fake_host.h"
#include "napi/message_to_js.h"
#include "napi/record_block_handle.h"

namespace korvath::napi {
namespace {

// Opaque handles the fakes hand out; the code under test only passes them back.
napi_value fake_value(int tag) { return reinterpret_cast<napi_value>(static_cast<std::uintptr_t>(0x1000 + tag)); }
napi_ref fake_reference(int tag) { return reinterpret_cast<napi_ref>(static_cast<std::uintptr_t>(0x2000 + tag)); }
const napi_value kInstanceMaker = fake_value(1);
const napi_value kArray = fake_value(2);
const napi_value kArrayPrototype = fake_value(3);
const napi_value kNull = fake_value(4);
const napi_value kHandle = fake_value(5);
const napi_ref kClassReference = fake_reference(1);
const napi_ref kSharedReference = fake_reference(2);  // the reference to the shared block's handle

// A record type of another class, whose blocks a Message accessor must refuse.
struct OtherRecord {
  int field;
};
void release_own_texts(OtherRecord&) noexcept {}

napi_value number_value(std::uint32_t value) {
  return reinterpret_cast<napi_value>(static_cast<std::uintptr_t>(value) + 0x10000);
}
std::uint32_t number_of(napi_value value) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value) - 0x10000);
}

// A fake host whose instance maker stores what it is asked to, takes the array's prototype
// away on the first call and gives it back with the last, and whose External keeps its data
// and finaliser for the test to collect.
class MessageToJs : public testing::Test {
 protected:
  void SetUp() override {
    host_.napi_get_reference_value = [this](napi_env, napi_ref reference, napi_value* result) {
      *result = reference == kClassReference ? kInstanceMaker : reference == kSharedReference ? kHandle : nullptr;
      return reference_status_;
    };
    host_.napi_create_reference = [](napi_env, napi_value, std::uint32_t count, napi_ref* result) {
      EXPECT_EQ(count, 1u);
      *result = kSharedReference;
      return napi_ok;
    };
    host_.napi_delete_reference = [this](napi_env, napi_ref reference) {
      EXPECT_EQ(reference, kSharedReference);
      ++shared_blocks_let_go_;
      return napi_ok;
    };
    host_.napi_create_array = [](napi_env, napi_value* result) {
      *result = kArray;
      return napi_ok;
    };
    host_.napi_get_prototype = [this](napi_env, napi_value, napi_value* result) {
      *result = prototype_;
      return napi_ok;
    };
    host_.napi_create_external = [this](napi_env, void* data, napi_finalize finalize, void*, napi_value* result) {
      if (external_status_ != napi_ok) return external_status_;
      externals_.push_back({data, finalize});
      *result = kHandle;
      return napi_ok;
    };
    host_.napi_create_uint32 = [](napi_env, std::uint32_t value, napi_value* result) {
      *result = number_value(value);
      return napi_ok;
    };
    host_.napi_get_undefined = [](napi_env, napi_value* result) {
      *result = nullptr;
      return napi_ok;
    };
    host_.napi_call_function = [this](napi_env, napi_value, napi_value function, std::size_t, const napi_value* argv,
                                      napi_value*) {
      // The instance maker: array, start, handle, count, prototype to give back, first index.
      if (function != kInstanceMaker) return napi_invalid_arg;
      ++maker_calls_;
      const std::uint32_t start = number_of(argv[1]);
      first_ = number_of(argv[5]);
      if (start == 0 && strips_prototype_) prototype_ = kNull;
      length_ = start + number_of(argv[3]) + extra_length_;
      if (argv[4] != nullptr) prototype_ = argv[4];
      return napi_ok;
    };
    host_.napi_get_array_length = [this](napi_env, napi_value, std::uint32_t* result) {
      *result = length_;
      return napi_ok;
    };
    host_.napi_typeof = [](napi_env, napi_value value, napi_valuetype* result) {
      *result = value == kNull ? napi_null : napi_object;
      return napi_ok;
    };
    host_.napi_strict_equals = [](napi_env, napi_value a, napi_value b, bool* result) {
      *result = a == b;
      return napi_ok;
    };
    host_.napi_adjust_external_memory = [this](napi_env, std::int64_t change, std::int64_t* result) {
      external_memory_ += change;
      *result = external_memory_;
      return napi_ok;
    };
    host_.napi_get_value_external = [](napi_env, napi_value value, void** result) {
      if (value != kHandle) return napi_invalid_arg;
      *result = handle_data_;
      return napi_ok;
    };
    host_.napi_get_value_uint32 = [](napi_env, napi_value value, std::uint32_t* result) {
      *result = number_of(value);
      return napi_ok;
    };
    bind_fake_host(host_);
    this_thread().message_class = kClassReference;
  }
  void TearDown() override { collect_all(); }

  // A block of `count` records, as a parse builds it.
  static core::OwnedMessageBlock block_of(std::size_t count, std::string_view value = "a long value, not short") {
    core::OwnedMessageBlock block(core::MessageBlock::try_create());
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(core::build_record(*block, "k" + std::to_string(i), value, false, i + 1, 7), core::BuildFailure::none);
    }
    return block;
  }
  // The host collecting every handle made so far.
  void collect_all() {
    for (auto [data, finalize] : externals_) finalize(nullptr, data, nullptr);
    externals_.clear();
  }
  Result<napi_value> convert(core::OwnedMessageBlock block) {
    return message_to_js(nullptr, this_thread(), std::move(block));
  }

  FakeHostTable host_;

 public:
  napi_status reference_status_ = napi_ok;
  napi_status external_status_ = napi_ok;

 protected:
  bool strips_prototype_ = true;
  std::uint32_t extra_length_ = 0;  // elements the array holds beyond what the maker stored
  napi_value prototype_ = kArrayPrototype;
  std::uint32_t length_ = 0;
  int maker_calls_ = 0;
  std::uint32_t first_ = 0;
  int shared_blocks_let_go_ = 0;
  std::vector<std::pair<void*, napi_finalize>> externals_;
  std::int64_t external_memory_ = 0;
  static inline void* handle_data_ = nullptr;
};

TEST_F(MessageToJs, OneHandlePerParseAndTwoCallsOfTheMaker) {
  Result<napi_value> array = convert(block_of(150));
  ASSERT_TRUE(array.ok()) << array.error().reason();
  EXPECT_EQ(array.value(), kArray);
  EXPECT_EQ(externals_.size(), 1u);
  EXPECT_EQ(maker_calls_, 2);  // every instance, then the prototype back
  EXPECT_EQ(prototype_, kArrayPrototype);
  EXPECT_EQ(length_, 150u);
}

// Parses of up to 16 entries and 4 KiB of text copy their records into one shared block, which
// takes them until it holds 1,008 records (its first six chunks); then it is let go and the next small parse opens
// another. A larger parse has a block and a handle of its own.
TEST_F(MessageToJs, SmallParsesShareABlockUntilItIsFull) {
  std::vector<std::uint32_t> firsts;
  for (int parse = 0; parse < 70; ++parse) {
    ASSERT_TRUE(convert(block_of(16)).ok());
    firsts.push_back(first_);
  }
  EXPECT_EQ(externals_.size(), 2u);
  EXPECT_EQ(shared_blocks_let_go_, 1);
  EXPECT_EQ(firsts[1], 16u);
  EXPECT_EQ(firsts[62], 992u);
  EXPECT_EQ(firsts[63], 0u);  // the second shared block
  auto* shared = static_cast<core::MessageBlock*>(externals_[0].first);
  ASSERT_EQ(shared->size(), 1008u);
  EXPECT_EQ((*shared)[1007].key.view(), "k15");
  EXPECT_EQ((*shared)[1007].line, 16u);
  ASSERT_TRUE(convert(block_of(17)).ok());
  ASSERT_TRUE(convert(block_of(1, std::string(5000, 'v'))).ok());
  EXPECT_EQ(externals_.size(), 4u);
  EXPECT_EQ(first_, 0u);
}

TEST_F(MessageToJs, AParseWithoutEntriesMakesNoHandle) {
  Result<napi_value> array = convert(block_of(0));
  ASSERT_TRUE(array.ok());
  EXPECT_TRUE(externals_.empty());
  EXPECT_EQ(maker_calls_, 0);
}

TEST_F(MessageToJs, TellsTheEngineOfTheBlocksBytesUntilTheyAreCollected) {
  const std::string value(600 * 1024, 'v');
  ASSERT_TRUE(convert(block_of(4, value)).ok());
  // Told in steps of 1 MiB: of the 2.4 MiB held, at least the first 2 MiB.
  EXPECT_GE(external_memory_, 2 << 20);
  EXPECT_LE(external_memory_, 8 * static_cast<std::int64_t>(value.size()));
  collect_all();
  EXPECT_EQ(external_memory_, 0);
}

TEST_F(MessageToJs, EachFailingStepReportsItselfAndReleasesTheBlock) {
  struct Case {
    const char* step;
    napi_status MessageToJs::*status;
    napi_status failure;
    std::int32_t mapped;
    const char* reason;
  };
  const Case cases[] = {
      {"reference", &MessageToJs::reference_status_, napi_invalid_arg, 1,
       "Failed to get constructor reference of class `korvath::napi::Message`"},
      {"handle", &MessageToJs::external_status_, static_cast<napi_status>(23), 1024,
       "Failed to create the handle of a record block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    this->*c.status = c.failure;
    Result<napi_value> converted = convert(block_of(3));
    this->*c.status = napi_ok;
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), c.mapped);
    EXPECT_EQ(converted.error().reason(), c.reason);
    EXPECT_TRUE(externals_.empty());
  }
}

TEST_F(MessageToJs, AnArrayThatIsNotWhatTheMakerStoredFailsTheCall) {
  extra_length_ = 1;
  Result<napi_value> converted = convert(block_of(30));
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().status(), kGenericFailure);
  EXPECT_EQ(converted.error().reason(),
            "Failed to store the Message instances: the result array holds 31 elements where 30 were stored (a "
            "replaced built-in or a patched prototype diverted a batch)");
  extra_length_ = 0;
  prototype_ = kArrayPrototype;  // a new array's
  strips_prototype_ = false;
  converted = convert(block_of(30));
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().reason(),
            "Failed to store the Message instances: the result array kept a prototype while it was filled");
  // The handles made are the instances' still, and go with the collection.
  EXPECT_EQ(externals_.size(), 2u);
}

TEST_F(MessageToJs, ThreadWithoutTheClassFailsWithInvalidArg) {
  // The class is per thread: a thread on which no module entry ran has no instance maker.
  std::thread([this] {
    Result<napi_value> converted = convert(block_of(3));
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), napi_invalid_arg);
  }).join();
}

// The native half of every accessor goes through this check: the handle must be one of the
// module's Externals holding records of the accessor's type, and the index inside the block.
TEST_F(MessageToJs, AHandleAndIndexReachARecordOnlyWhenBothFit) {
  core::OwnedMessageBlock messages = block_of(20);
  auto* other = core::RecordBlock<OtherRecord>::try_create();
  ASSERT_NE(other->try_next_record(), nullptr);
  other->commit_record();
  constexpr std::string_view kRefusal = "refused";
  const struct {
    const char* name;
    void* data;
    napi_value handle;
    std::uint32_t index;
    bool found;
  } cases[] = {
      {"the first record", messages.get(), kHandle, 0, true},
      {"the last record", messages.get(), kHandle, 19, true},
      {"past the last", messages.get(), kHandle, 20, false},
      {"not an External", messages.get(), fake_value(9), 0, false},
      {"an External without data", nullptr, kHandle, 0, false},
      {"a block of another record type", other, kHandle, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handle_data_ = c.data;
    Result<RecordInBlock<core::MessageRecord>> record =
        record_of_handle<core::MessageRecord>(nullptr, c.handle, number_value(c.index), kRefusal);
    ASSERT_EQ(record.ok(), c.found);
    if (c.found) {
      EXPECT_EQ(record.value().block, messages.get());
      EXPECT_EQ(record.value().record->key.view(), "k" + std::to_string(c.index));
      EXPECT_EQ(record.value().record->line, c.index + 1);
    } else {
      EXPECT_EQ(record.error().status(), napi_invalid_arg);
      EXPECT_EQ(record.error().reason(), kRefusal);
    }
  }
  other->destroy();
}

}  // namespace
}  // namespace korvath::napi
