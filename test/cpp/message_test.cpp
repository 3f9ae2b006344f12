// message_to_js against a fake host whose calls can be made to fail, for the paths that no
// JavaScript input reaches: what each failure reports, that the native-construction flag never
// outlives the construction, and that a record is released whether the conversion fails or
// its instance is collected (the sanitizer build's leak check sees a record that is not).
#include "napi/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "napi/host.h"

namespace korvath::napi {
namespace {

struct FakeHost {
  napi_status reference_value_status = napi_ok;
  napi_status new_instance_status = napi_ok;
  napi_status wrap_status = napi_ok;
  napi_callback constructor = nullptr;
  int thrown_errors = 0;
  int deleted_references = 0;
  void* wrapped = nullptr;
  napi_finalize finalizer = nullptr;
};
FakeHost fake;

// Opaque handles the fakes hand out; the code under test only passes them back.
napi_value fake_value(int tag) { return reinterpret_cast<napi_value>(static_cast<std::uintptr_t>(0x1000 + tag)); }
napi_ref fake_reference(int tag) { return reinterpret_cast<napi_ref>(static_cast<std::uintptr_t>(0x2000 + tag)); }

napi_status define_class(napi_env, const char*, size_t, napi_callback constructor, void*, size_t,
                         const napi_property_descriptor*, napi_value* result) {
  fake.constructor = constructor;
  *result = fake_value(1);
  return napi_ok;
}
napi_status create_reference(napi_env, napi_value, uint32_t, napi_ref* result) {
  *result = fake_reference(1);
  return napi_ok;
}
napi_status set_named_property(napi_env, napi_value, const char*, napi_value) { return napi_ok; }
napi_status get_reference_value(napi_env, napi_ref, napi_value* result) {
  *result = fake_value(1);
  return fake.reference_value_status;
}
napi_status new_instance(napi_env env, napi_value, size_t, const napi_value*, napi_value* result) {
  fake.constructor(env, nullptr);  // as the host does, whatever it answers afterwards
  *result = fake_value(2);
  return fake.new_instance_status;
}
napi_status wrap(napi_env, napi_value, void* native, napi_finalize finalize, void*, napi_ref* result) {
  if (fake.wrap_status != napi_ok) return fake.wrap_status;
  fake.wrapped = native;
  fake.finalizer = finalize;
  *result = fake_reference(2);
  return napi_ok;
}
napi_status throw_error(napi_env, const char*, const char* message) {
  EXPECT_STREQ(message, "Class contains no `constructor`, can not new it!");
  ++fake.thrown_errors;
  return napi_ok;
}
napi_status delete_reference(napi_env, napi_ref reference) {
  EXPECT_EQ(reference, fake_reference(2));
  ++fake.deleted_references;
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
      {"napi_new_instance", reinterpret_cast<void*>(&new_instance)},
      {"napi_wrap", reinterpret_cast<void*>(&wrap)},
      {"napi_throw_error", reinterpret_cast<void*>(&throw_error)},
      {"napi_delete_reference", reinterpret_cast<void*>(&delete_reference)},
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
    register_message_class(nullptr, fake_value(0));
    ASSERT_NE(fake.constructor, nullptr);
  }
};

TEST_F(MessageToJs, EachFailingStepReportsItselfAndReleasesTheRecord) {
  struct Case {
    const char* step;
    napi_status FakeHost::*status;
    napi_status failure;
    std::int32_t mapped;
    const char* reason;
  };
  const Case cases[] = {
      {"reference", &FakeHost::reference_value_status, napi_invalid_arg, 1,
       "Failed to get constructor reference of class `korvath::napi::Message`"},
      {"construction", &FakeHost::new_instance_status, napi_pending_exception, 10,
       "Failed to construct class `korvath::napi::Message`"},
      {"wrap", &FakeHost::wrap_status, static_cast<napi_status>(23), 1024,
       "Failed to wrap native object of class `korvath::napi::Message`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fake.*c.status = c.failure;
    Result<napi_value> converted = message_to_js(nullptr, "key", std::string_view("a long value, not stored inline", 31), 1, 7);
    fake.*c.status = napi_ok;
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), c.mapped);
    EXPECT_EQ(converted.error().reason(), c.reason);
    EXPECT_EQ(fake.wrapped, nullptr);
  }
  // The module's own constructions never raised; JavaScript's still does, after every failure.
  EXPECT_EQ(fake.thrown_errors, 0);
  fake.constructor(nullptr, nullptr);
  EXPECT_EQ(fake.thrown_errors, 1);
}

TEST_F(MessageToJs, CollectedInstanceReleasesItsRecordAndReference) {
  Result<napi_value> converted = message_to_js(nullptr, "key", "value", 1, 7);
  ASSERT_TRUE(converted.ok());
  EXPECT_EQ(converted.value(), fake_value(2));
  EXPECT_EQ(fake.thrown_errors, 0);
  ASSERT_NE(fake.finalizer, nullptr);
  fake.finalizer(nullptr, fake.wrapped, nullptr);
  EXPECT_EQ(fake.deleted_references, 1);
}

TEST_F(MessageToJs, ThreadWithoutTheClassFailsWithInvalidArg) {
  // The class is per thread: a thread on which no module entry ran has no constructor.
  std::thread([] {
    Result<napi_value> converted = message_to_js(nullptr, "key", "value", 1, 7);
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().status(), napi_invalid_arg);
  }).join();
}

}  // namespace
}  // namespace korvath::napi
