// The error convention: status names, and how a ModuleError becomes a JavaScript exception.
#include "napi/module_error.h"

#include "napi/host.h"

namespace korvath::napi {

namespace {

constexpr const char* kStatusNames[] = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};
constexpr std::int32_t kLastKnownStatus = sizeof(kStatusNames) / sizeof(kStatusNames[0]) - 1;
static_assert(kLastKnownStatus == 22);

constexpr std::int32_t kPendingException = napi_pending_exception;

// Drops the reference a record holds, when it holds one; nothing else releases it.
void release_held_value(napi_env env, ModuleError& error) noexcept {
  if (napi_ref held = error.take_held_value(); held != nullptr) (void)host::napi_delete_reference(env, held);
}

// `errno`, `syscall` and `path` of a failed system call, on the Error that reports it.
void set_system_call_properties(napi_env env, napi_value error, const core::Failure& failure) noexcept {
  if (error == nullptr || failure.syscall == nullptr) return;
  napi_value number = nullptr;
  napi_value syscall = nullptr;
  napi_value path = nullptr;
  if (host::napi_create_uint32(env, failure.os_error, &number) == napi_ok) {
    (void)host::napi_set_named_property(env, error, "errno", number);
  }
  if (host::napi_create_string_utf8(env, failure.syscall, NAPI_AUTO_LENGTH, &syscall) == napi_ok) {
    (void)host::napi_set_named_property(env, error, "syscall", syscall);
  }
  if (host::napi_create_string_utf8(env, failure.path.data(), failure.path.size(), &path) == napi_ok) {
    (void)host::napi_set_named_property(env, error, "path", path);
  }
}

}  // namespace

std::int32_t map_status(napi_status status) noexcept {
  const auto number = static_cast<std::int32_t>(status);
  if (number >= 0 && number <= kLastKnownStatus) return number;
  return kUnknownStatus;
}

const char* status_name(std::int32_t status) noexcept {
  if (status >= 0 && status <= kLastKnownStatus) return kStatusNames[status];
  return "Unknown";
}

void throw_module_error(napi_env env, ModuleError error) noexcept {
  if (error.status() == kPendingException) {
    release_held_value(env, error);
    return;
  }
  // If the host cannot say, assume nothing is pending: napi_throw then still raises ours, and
  // it is refused harmlessly should an exception be pending after all.
  bool pending = false;
  if (host::napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (host::napi_get_and_clear_last_exception(env, &exception) == napi_ok && exception != nullptr) {
      (void)host::napi_throw(env, exception);
    }
    release_held_value(env, error);
    return;
  }
  (void)host::napi_throw(env, module_error_to_js(env, std::move(error)));
}

napi_value module_error_to_js(napi_env env, ModuleError error) noexcept {
  if (napi_ref held = error.take_held_value(); held != nullptr) {
    napi_value value = nullptr;
    const napi_status got = host::napi_get_reference_value(env, held, &value);
    // The handle just fetched keeps the value alive for the rest of the call.
    (void)host::napi_delete_reference(env, held);
    bool is_error = false;
    if (got == napi_ok && value != nullptr && host::napi_is_error(env, value, &is_error) == napi_ok && is_error) {
      return value;
    }
  }

  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value result = nullptr;
  const char* name = status_name(error.status());
  (void)host::napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &code);
  (void)host::napi_create_string_utf8(env, error.reason().data(), error.reason().size(), &message);
  (void)host::napi_create_error(env, code, message, &result);
  set_system_call_properties(env, result, error.failure());
  return result;
}

}  // namespace korvath::napi
