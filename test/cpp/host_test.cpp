#include "napi/host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "core/failure.h"
#include "fake_host.h"
#include "napi/callback.h"
#include "napi/module_error.h"

namespace korvath::napi {
namespace {

napi_status fake_typeof(napi_env, napi_value, napi_valuetype* result) {
  *result = napi_number;
  return napi_ok;
}

// Knows napi_typeof and nothing else, so every other slot falls to the stand-in.
void* resolve_only_typeof(const char* name, void* context) {
  // The context is the caller's int, raised once per name, so it must point to a live counter for
  // as long as the binding runs.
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
  EXPECT_EQ(host::napi_create_external(nullptr, nullptr, nullptr, nullptr, nullptr), napi_generic_failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Node-API symbol napi_create_external has not been loaded\n");
}

TEST(HostBinding, AFakeHostBindsItsFilledSlotsOnly) {
  FakeHostTable host;
  // Answers napi_symbol where fake_typeof answers napi_number, so a binding left over from another
  // test would be noticed.
  host.napi_typeof = [](napi_env, napi_value, napi_valuetype* type) {
    *type = napi_symbol;
    return napi_ok;
  };
  bind_fake_host(host);
  napi_valuetype type = napi_undefined;
  EXPECT_EQ(host::napi_typeof(nullptr, nullptr, &type), napi_ok);
  EXPECT_EQ(type, napi_symbol);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::napi_throw(nullptr, nullptr), napi_generic_failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Node-API symbol napi_throw has not been loaded\n");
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
    // A plain int, so that numbers outside the host's enum, such as 23 and -1, can be listed and
    // cast at the call.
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
  // Asked directly, without map_status turning 23 into 1024 first: the name lookup has to handle
  // numbers on both sides of its range itself.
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
    // `second` is false when the name was already in the set, which is how a doubled name shows.
    EXPECT_TRUE(names.insert(name).second);
  }
  EXPECT_STREQ(status_name(napi_object_expected), "ObjectExpected");
  EXPECT_STREQ(status_name(napi_closing), "Closing");
  // The capital B matters: status 20 in the cases above is spelled with "Arraybuffer", this one
  // with "ArrayBuffer".
  EXPECT_STREQ(status_name(napi_arraybuffer_expected), "ArrayBufferExpected");
}

// A host of strings, numbers and errors, which records what is thrown.
class CallbackAdapter : public testing::Test {
 protected:
  struct Value {
    std::string text;
    std::uint32_t number = 0;
    bool is_error = false;
    std::map<std::string, const Value*> properties;
  };

  void SetUp() override {
    host_.napi_create_string_utf8 = [this](napi_env, const char* text, std::size_t length, napi_value* result) {
      *result = make({length == NAPI_AUTO_LENGTH ? std::string(text) : std::string(text, length), 0, false, {}});
      return napi_ok;
    };
    host_.napi_create_uint32 = [this](napi_env, std::uint32_t number, napi_value* result) {
      *result = make({"", number, false, {}});
      return napi_ok;
    };
    // The error copies the message's text but only points at the code's Value, so both handles
    // must come from make().
    host_.napi_create_error = [this](napi_env, napi_value code, napi_value message, napi_value* result) {
      *result = make({of(message).text, 0, true, {{"code", &of(code)}}});
      return napi_ok;
    };
    host_.napi_set_named_property = [this](napi_env, napi_value object, const char* name, napi_value value) {
      values_[index_of(object)].properties[name] = &of(value);
      return napi_ok;
    };
    host_.napi_is_exception_pending = [this](napi_env, bool* result) {
      *result = pending_ != nullptr;
      return napi_ok;
    };
    host_.napi_get_and_clear_last_exception = [this](napi_env, napi_value* result) {
      *result = std::exchange(pending_, nullptr);
      return napi_ok;
    };
    // Only records the handle. It does not make the exception pending again, so `pending_` stays
    // as the adapter left it.
    host_.napi_throw = [this](napi_env, napi_value error) {
      thrown_ = error;
      return napi_ok;
    };
    // On entry `*argc` is the room in `argv`, on return the number of arguments passed. With room
    // for 1, one value is written and the count still becomes 2; with room for 0, `argv` is not
    // touched.
    host_.napi_get_cb_info = [this](napi_env, napi_callback_info, std::size_t* argc, napi_value* argv, napi_value* self,
                                    void**) {
      if (cb_info_status_ != napi_ok) return cb_info_status_;
      for (std::size_t i = 0; i < *argc; ++i) argv[i] = i < 2 ? arguments_[i] : nullptr;
      *argc = 2;
      if (self != nullptr) *self = arguments_[2];
      return napi_ok;
    };
    // Comes last because binding skips slots that are still empty.
    bind_fake_host(host_);
  }

  napi_value make(Value value) {
    values_.push_back(std::move(value));
    // The handle is the size after the push, so the first value gets 1 and index 0, and no handle
    // equals nullptr.
    return reinterpret_cast<napi_value>(values_.size());
  }
  // Valid only for handles from make(). The made-up pointers in `arguments_` are not indices: 0x10
  // would give 15.
  std::size_t index_of(napi_value value) const { return reinterpret_cast<std::size_t>(value) - 1; }
  const Value& of(napi_value value) const { return values_[index_of(value)]; }

  // code, message and the properties of a system call, as one line.
  std::string thrown_error() const {
    if (thrown_ == nullptr) return "nothing thrown";
    const Value& error = of(thrown_);
    // `at` throws if the error has no code, so this suits errors built by napi_create_error, not
    // any value.
    std::string line = error.properties.at("code")->text + ": " + error.text;
    for (const char* name : {"errno", "syscall", "path"}) {
      if (const auto found = error.properties.find(name); found != error.properties.end()) {
        // An empty text is taken to mean a number: a Value of {"", 2} under errno prints "
        // errno=2", while "open" under syscall prints " syscall=open".
        line += std::string(" ") + name + "=" +
                (found->second->text.empty() ? std::to_string(found->second->number) : found->second->text);
      }
    }
    return line;
  }

  FakeHostTable host_;
  // A deque, because push_back leaves its elements in place: `properties` holds pointers to them,
  // which a growing vector would invalidate.
  std::deque<Value> values_;
  // Two arguments, then `this`. They are distinct and only compared, never looked up.
  napi_value arguments_[3] = {reinterpret_cast<napi_value>(0x10), reinterpret_cast<napi_value>(0x20),
                              reinterpret_cast<napi_value>(0x30)};
  napi_status cb_info_status_ = napi_ok;
  napi_value pending_ = nullptr;
  napi_value thrown_ = nullptr;
  // Static because `callback` takes its function as a template argument, which cannot capture.
  // run_body forwards to whatever the test stored here, and the value outlives the fixture, so set
  // it before each call.
  static inline std::function<Result<napi_value>(napi_env, napi_callback_info)> body_;
  static Result<napi_value> run_body(napi_env env, napi_callback_info info) { return body_(env, info); }
};

TEST_F(CallbackAdapter, AnswersTheValueOrRaisesTheFailureAsAnError) {
  const napi_value value = reinterpret_cast<napi_value>(0x99);
  struct Case {
    const char* name;
    std::function<Result<napi_value>()> body;
    napi_value answer;
    std::string thrown;
  };
  const Case cases[] = {
      {"success", [&] { return Result<napi_value>(value); }, value, "nothing thrown"},
      {"a host status",
       [] { return Result<napi_value>(ModuleError::from_status(napi_string_expected, "not a string")); }, nullptr,
       "StringExpected: not a string"},
      {"a status past the known ones",
       [] { return Result<napi_value>(ModuleError::from_status(napi_status(40), "x")); }, nullptr, "Unknown: x"},
      {"a failed system call",
       [] { return Result<napi_value>(ModuleError(core::system_call_failure("open", 2, "/no/such.json"))); }, nullptr,
       "GenericFailure: " + std::string(core::os_error_text(2)) +
           " (os error 2) errno=2 syscall=open path=/no/such.json"},
      {"a refusal of the module's own", [] { return Result<napi_value>(ModuleError(core::out_of_memory())); }, nullptr,
       "GenericFailure: out of memory"},
      // The exception that JavaScript left pending is what the caller sees: nothing of ours.
      {"status 10", [] { return Result<napi_value>(ModuleError(napi_pending_exception, core::String("ours"))); },
       nullptr, "nothing thrown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake host keeps the last thrown error, so without this reset the "status 10" case would
    // see the one from the case before it.
    thrown_ = nullptr;
    body_ = [&](napi_env, napi_callback_info) { return c.body(); };
    EXPECT_EQ(callback<run_body>(nullptr, nullptr), c.answer);
    EXPECT_EQ(thrown_error(), c.thrown);
  }
}

TEST_F(CallbackAdapter, APendingExceptionWinsOverTheFailure) {
  pending_ = make({"thrown by a getter", 0, true, {}});
  // Copied first, since the adapter's call to get and clear the exception empties `pending_`.
  const napi_value pending = pending_;
  body_ = [](napi_env, napi_callback_info) { return Result<napi_value>(ModuleError(core::out_of_memory())); };
  EXPECT_EQ(callback<run_body>(nullptr, nullptr), nullptr);
  // Compared by handle: the very same value must be thrown again, and it has no code for
  // thrown_error() to read.
  EXPECT_EQ(thrown_, pending);
  EXPECT_EQ(pending_, nullptr);
}

TEST_F(CallbackAdapter, CallArgumentsGivesThoseAskedForAndThis) {
  Result<CallArguments<1>> one = call_arguments<1>(nullptr, nullptr);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.value().values[0], arguments_[0]);
  EXPECT_EQ(one.value().count, 2u);  // the caller passed two
  EXPECT_EQ(one.value().self, arguments_[2]);
  Result<CallArguments<0>> none = call_arguments<0>(nullptr, nullptr);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value().self, arguments_[2]);

  // From here napi_get_cb_info fails before writing any output, so the body gets an error in place
  // of arguments.
  cb_info_status_ = napi_invalid_arg;
  body_ = [](napi_env env, napi_callback_info info) -> Result<napi_value> {
    Result<CallArguments<1>> call = call_arguments<1>(env, info);
    // Hands the error on as the body's own result, which `callback` then throws under the name of
    // the host's status, here InvalidArg.
    if (!call.ok()) return std::move(call.error());
    return call.value().values[0];
  };
  EXPECT_EQ(callback<run_body>(nullptr, nullptr), nullptr);
  EXPECT_EQ(thrown_error(), "InvalidArg: Failed to initialize napi function call.");
}

}  // namespace
}  // namespace korvath::napi
