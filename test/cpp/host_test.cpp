#include "napi/host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "napi/module_error.h"

namespace korvath::napi {
namespace {

napi_status fake_typeof(napi_env, napi_value, napi_valuetype* result) {
  *result = napi_number;
  return napi_ok;
}

// Knows napi_typeof and nothing else, so every other slot falls to the stand-in.
void* resolve_only_typeof(const char* name, void* context) {
  ++*static_cast<int*>(context);
  return std::strcmp(name, "napi_typeof") == 0 ? reinterpret_cast<void*>(&fake_typeof) : nullptr;
}

TEST(HostBinding, UnresolvedNameFailsLoudlyInsteadOfPretendingSuccess) {
  int lookups = 0;
  bind_host_functions(resolve_only_typeof, &lookups);
  EXPECT_GT(lookups, 30);  // every name of the list is asked for

  napi_valuetype type = napi_undefined;
  EXPECT_EQ(host::napi_typeof(nullptr, nullptr, &type), napi_ok);
  EXPECT_EQ(type, napi_number);

  testing::internal::CaptureStderr();
  napi_value untouched = nullptr;
  const napi_status status = host::napi_get_undefined(nullptr, &untouched);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, napi_generic_failure);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(printed, "Node-API symbol napi_get_undefined has not been loaded\n");

  // The stand-in is per name: each one reports its own.
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::napi_wrap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), napi_generic_failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Node-API symbol napi_wrap has not been loaded\n");
}

TEST(HostBinding, RebindingReplacesEverySlot) {
  int lookups = 0;
  bind_host_functions(resolve_only_typeof, &lookups);
  bind_host_functions([](const char*, void*) -> void* { return nullptr; }, nullptr);
  testing::internal::CaptureStderr();
  napi_valuetype type = napi_undefined;
  EXPECT_EQ(host::napi_typeof(nullptr, nullptr, &type), napi_generic_failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Node-API symbol napi_typeof has not been loaded\n");
}

TEST(StatusRule, MapsAndNamesHostStatuses) {
  struct Case {
    int host_status;
    std::int32_t mapped;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, "Ok"},
      {1, 1, "InvalidArg"},
      {3, 3, "StringExpected"},
      {6, 6, "NumberExpected"},
      {9, 9, "GenericFailure"},
      {10, 10, "PendingException"},
      {20, 20, "DetachableArraybufferExpected"},
      {21, 21, "WouldDeadlock"},
      {22, 22, "NoExternalBuffersAllowed"},
      {23, 1024, "Unknown"},
      {1024, 1024, "Unknown"},
      {-1, 1024, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_status);
    const std::int32_t mapped = map_status(static_cast<napi_status>(c.host_status));
    EXPECT_EQ(mapped, c.mapped);
    EXPECT_STREQ(status_name(mapped), c.name);
  }
  EXPECT_STREQ(status_name(23), "Unknown");
  EXPECT_STREQ(status_name(-1), "Unknown");
}

// A table with a missing or doubled line shifts every name after it, which the anchors of the
// table above and these properties catch: every known status has a name of its own, in upper
// camel case, and each is what the host's status of that number is called.
TEST(StatusRule, EveryKnownStatusHasADistinctName) {
  std::set<std::string> names;
  for (std::int32_t status = 0; status <= 22; ++status) {
    const std::string name = status_name(status);
    SCOPED_TRACE(name);
    EXPECT_NE(name, "Unknown");
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name.front())));
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_TRUE(names.insert(name).second);
  }
  EXPECT_STREQ(status_name(napi_object_expected), "ObjectExpected");
  EXPECT_STREQ(status_name(napi_closing), "Closing");
  EXPECT_STREQ(status_name(napi_arraybuffer_expected), "ArrayBufferExpected");
}

}  // namespace
}  // namespace korvath::napi
