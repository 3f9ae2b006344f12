// message_to_js against a fake host whose calls can be made to fail, for the paths that no
// JavaScript input reaches: what each failure reports, that every record is released whether
// the batch fails or its instance is collected (the sanitizer build's leak check sees a record
// that is not), and the checks of what the batch script left in the array.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "napi/host.h"
#include "napi/message_class.h"
#include "napi/message_to_js.h"

namespace korvath::napi {
namespace {

// Opaque handles the fakes hand out; the code under test only passes them back.
napi_value fake_value(int tag) { return reinterpret_cast<napi_value>(static_cast<std::uintptr_t>(0x1000 + tag)); }
napi_ref fake_reference(int tag) { return reinterpret_cast<napi_ref>(static_cast<std::uintptr_t>(0x2000 + tag)); }
const napi_value kConstructor = fake_value(1);
const napi_value kFactory = fake_value(2);
const napi_value kScript = fake_value(3);
const napi_value kArray = fake_value(4);
const napi_value kArrayPrototype = fake_value(5);
const napi_value kNull = fake_value(6);
napi_value object_value(std::size_t i) { return fake_value(100 + static_cast<int>(i)); }

// What the fake host does. Its batch script hands every object to the callback and stores what
// the callback wrapped, taking the array's prototype away on the first batch.
struct FakeHost {
  napi_status reference_value_status = napi_ok;
  napi_status run_script_status = napi_ok;
  napi_status wrap_status = napi_ok;
  std::size_t wrap_fails_at = 0;   // the wrap of this object index fails with wrap_status
  std::uint32_t extra_length = 0;  // elements the array holds beyond what the script stored
  napi_callback take = nullptr;
  std::size_t objects = 0;
  std::uint32_t length = 0;
  napi_value prototype = kArrayPrototype;
  std::vector<std::pair<void*, napi_finalize>> wraps;
  int deleted_references = 0;
  bool asked_for_reference = false;
  std::int64_t external_memory = 0;  // the sum of napi_adjust_external_memory calls
};
FakeHost fake;

napi_status define_class(napi_env, const char*, size_t, napi_callback, void*, size_t, const napi_property_descriptor*,
                         napi_value* result) {
  *result = kConstructor;
  return napi_ok;
}
napi_status create_reference(napi_env, napi_value value, uint32_t, napi_ref* result) {
  *result = value == kConstructor ? fake_reference(1) : fake_reference(3);
  return napi_ok;
}
napi_status set_named_property(napi_env, napi_value, const char*, napi_value) { return napi_ok; }
napi_status get_reference_value(napi_env, napi_ref reference, napi_value* result) {
  *result = reference == fake_reference(1) ? kConstructor : kScript;
  return reference == fake_reference(1) ? fake.reference_value_status : napi_ok;
}
napi_status create_string_utf8(napi_env, const char*, size_t, napi_value* result) {
  *result = fake_value(7);
  return napi_ok;
}
napi_status run_script(napi_env, napi_value, napi_value* result) {
  *result = kFactory;
  return fake.run_script_status;
}
napi_status create_function(napi_env, const char*, size_t, napi_callback callback, void*, napi_value* result) {
  fake.take = callback;
  *result = fake_value(8);
  return napi_ok;
}
napi_status get_undefined(napi_env, napi_value* result) {
  *result = nullptr;
  return napi_ok;
}
napi_status create_uint32(napi_env, uint32_t value, napi_value* result) {
  *result = reinterpret_cast<napi_value>(static_cast<std::uintptr_t>(value) + 1);
  return napi_ok;
}
std::uint32_t uint32_of(napi_value value) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value) - 1);
}
napi_status call_function(napi_env env, napi_value, napi_value function, size_t, const napi_value* argv,
                          napi_value* result) {
  if (function == kFactory) {
    *result = kScript;
    return napi_ok;
  }
  // The batch script: argv is array, start, constructor, count, prototype to give back.
  const std::uint32_t start = uint32_of(argv[1]);
  fake.objects = kInstanceBatchSize;
  const napi_value wrapped = fake.take(env, nullptr);
  if (start == 0) fake.prototype = kNull;
  if (wrapped != nullptr) fake.length = start + uint32_of(wrapped) + fake.extra_length;
  if (argv[4] != nullptr) fake.prototype = argv[4];
  return napi_ok;
}
napi_status get_cb_info(napi_env, napi_callback_info, size_t* argc, napi_value* argv, napi_value*, void**) {
  for (std::size_t i = 0; i < *argc && i < fake.objects; ++i) argv[i] = object_value(i);
  *argc = fake.objects;
  return napi_ok;
}
napi_status wrap(napi_env, napi_value object, void* native, napi_finalize finalize, void*, napi_ref* result) {
  if (fake.wrap_status != napi_ok && object == object_value(fake.wrap_fails_at)) return fake.wrap_status;
  fake.wraps.emplace_back(native, finalize);
  if (result != nullptr) fake.asked_for_reference = true;
  return napi_ok;
}
napi_status get_array_length(napi_env, napi_value, uint32_t* result) {
  *result = fake.length;
  return napi_ok;
}
napi_status get_prototype(napi_env, napi_value, napi_value* result) {
  *result = fake.prototype;
  return napi_ok;
}
napi_status type_of(napi_env, napi_value value, napi_valuetype* result) {
  *result = value == kNull ? napi_null : napi_object;
  return napi_ok;
}
napi_status strict_equals(napi_env, napi_value a, napi_value b, bool* result) {
  *result = a == b;
  return napi_ok;
}
napi_status delete_reference(napi_env, napi_ref) {
  ++fake.deleted_references;
  return napi_ok;
}
napi_status adjust_external_memory(napi_env, std::int64_t change, std::int64_t* result) {
  fake.external_memory += change;
  *result = fake.external_memory;
  return napi_ok;
}

void* resolve_fake(const char* name, void*) {
  struct Entry {
    const char* name;
    void* address;
  };
  const Entry entries[] = {
      {"napi_define_class", reinterpret_cast<void*>(&define_class)},
      {"napi_create_reference", reinterpret_cast<void*>(&create_reference)},
      {"napi_set_named_property", reinterpret_cast<void*>(&set_named_property)},
      {"napi_get_reference_value", reinterpret_cast<void*>(&get_reference_value)},
      {"napi_create_string_utf8", reinterpret_cast<void*>(&create_string_utf8)},
      {"napi_run_script", reinterpret_cast<void*>(&run_script)},
      {"napi_create_function", reinterpret_cast<void*>(&create_function)},
      {"napi_get_undefined", reinterpret_cast<void*>(&get_undefined)},
      {"napi_create_uint32", reinterpret_cast<void*>(&create_uint32)},
      {"napi_call_function", reinterpret_cast<void*>(&call_function)},
      {"napi_get_cb_info", reinterpret_cast<void*>(&get_cb_info)},
      {"napi_wrap", reinterpret_cast<void*>(&wrap)},
      {"napi_get_array_length", reinterpret_cast<void*>(&get_array_length)},
      {"napi_get_prototype", reinterpret_cast<void*>(&get_prototype)},
      {"napi_typeof", reinterpret_cast<void*>(&type_of)},
      {"napi_strict_equals", reinterpret_cast<void*>(&strict_equals)},
      {"napi_delete_reference", reinterpret_cast<void*>(&delete_reference)},
      {"napi_adjust_external_memory", reinterpret_cast<void*>(&adjust_external_memory)},
  };
  for (const Entry& entry : entries) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return nullptr;
}

class MessageToJs : public testing::Test {
 protected:
  void SetUp() override {
    fake = FakeHost();
    bind_host_functions(resolve_fake, nullptr);
    this_thread().message_constructor = register_message_class(nullptr, fake_value(0)).value();
  }
  void TearDown() override { collect_all(); }

  // Three records, as the entry builder makes them.
  static std::vector<core::MessageRecord*> records() {
    std::vector<core::MessageRecord*> made;
    for (const char* key : {"a", "b", "c"})
      made.push_back(core::build_record(key, "a long value, not short", false, 1, 7).record);
    return made;
  }
  // The host collecting every instance made so far.
  static void collect_all() {
    for (auto [record, finalize] : fake.wraps) finalize(nullptr, record, nullptr);
    fake.wraps.clear();
  }
  static Result<void> convert(const std::vector<core::MessageRecord*>& batch, bool last) {
    return message_to_js(nullptr, this_thread(), result, batch, last);
  }
  static inline ResultArray result{};
};

TEST_F(MessageToJs, StoresEachBatchAndGivesThePrototypeBackAtTheEnd) {
  result = ResultArray{kArray, kArrayPrototype, 0};
  ASSERT_TRUE(convert(records(), false).ok());
  EXPECT_EQ(fake.prototype, kNull);
  ASSERT_TRUE(convert(records(), true).ok());
  EXPECT_EQ(result.stored, 6u);
  EXPECT_EQ(fake.prototype, kArrayPrototype);
  EXPECT_EQ(fake.wraps.size(), 6u);
  // The finaliser may run during a collection, where older hosts forbid napi_delete_reference:
  // the wrap's reference is left to the host.
  EXPECT_FALSE(fake.asked_for_reference);
  collect_all();
  EXPECT_EQ(fake.deleted_references, 0);
}

TEST_F(MessageToJs, TellsTheEngineOfTheRecordsBytesUntilTheyAreCollected) {
  result = ResultArray{kArray, kArrayPrototype, 0};
  const std::string value(600 * 1024, 'v');
  std::vector<core::MessageRecord*> batch;
  for (const char* key : {"a", "b", "c", "d"}) batch.push_back(core::build_record(key, value, false, 1, 7).record);
  ASSERT_TRUE(convert(batch, true).ok());
  // Told in steps of 1 MiB: of the 2.4 MiB held, at least the first 2 MiB.
  EXPECT_GE(fake.external_memory, 2 << 20);
  EXPECT_LE(fake.external_memory, 4 * static_cast<std::int64_t>(value.size() + 64));
  collect_all();
  EXPECT_EQ(fake.external_memory, 0);
}

TEST_F(MessageToJs, EachFailingStepReportsItselfAndReleasesTheRecords) {
  struct Case {
    const char* step;
    napi_status FakeHost::*status;
    napi_status failure;
    std::int32_t mapped;
    const char* reason;
    std::size_t wrapped;
  };
  const Case cases[] = {
      {"reference", &FakeHost::reference_value_status, napi_invalid_arg, 1,
       "Failed to get constructor reference of class `korvath::napi::Message`", 0},
      {"script", &FakeHost::run_script_status, napi_generic_failure, 9,
       "Failed to compile the script that makes Message instances", 0},
      {"wrap", &FakeHost::wrap_status, static_cast<napi_status>(23), 1024,
       "Failed to wrap native object of class `korvath::napi::Message`", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    result = ResultArray{kArray, kArrayPrototype, 0};
    fake.wrap_fails_at = 1;
    fake.*c.status = c.failure;
    Result<void> converted = convert(records(), true);
    fake.*c.status = napi_ok;
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), c.mapped);
    EXPECT_EQ(converted.error().reason(), c.reason);
    EXPECT_EQ(fake.wraps.size(), c.wrapped);
    collect_all();
  }
}

TEST_F(MessageToJs, AnArrayThatHoldsMoreThanWasStoredFailsTheBatch) {
  result = ResultArray{kArray, kArrayPrototype, 0};
  fake.extra_length = 1;
  Result<void> converted = convert(records(), false);
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().status(), kGenericFailure);
  EXPECT_EQ(converted.error().reason(),
            "Failed to store the Message instances: the result array holds 4 elements where 3 were stored (a "
            "replaced built-in or a patched prototype diverted a batch)");
}

TEST_F(MessageToJs, ThreadWithoutTheClassFailsWithInvalidArg) {
  // The class is per thread: a thread on which no module entry ran has no constructor.
  std::thread([] {
    ResultArray array{kArray, kArrayPrototype, 0};
    Result<void> converted = message_to_js(nullptr, this_thread(), array, records(), true);
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), napi_invalid_arg);
  }).join();
}

}  // namespace
}  // namespace korvath::napi
