#pragma once
// ModuleError: the failure of a native operation, as a value. It is raised in exactly one place,
// the callback adapter of napi/callback.h.

#include <node_api.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "core/alloc.h"
#include "core/failure.h"

namespace korvath::napi {

// The status of every core::Failure and of a symbol the host lacks.
inline constexpr std::int32_t kGenericFailure = napi_generic_failure;
// The status that stands for any host status outside the known range.
inline constexpr std::int32_t kUnknownStatus = 1024;

// The status rule: 1 to 22 are kept, anything else non-zero becomes 1024 (0 stays 0).
[[nodiscard]] std::int32_t map_status(napi_status status) noexcept;
// The name that becomes a thrown error's `code`, e.g. "StringExpected"; "Unknown" outside 0..22.
[[nodiscard]] const char* status_name(std::int32_t status) noexcept;

class ModuleError {
 public:
  // `status` is stored as given; build from a host status with `from_status`.
  ModuleError(std::int32_t status, core::String reason) noexcept : status_(status) {
    failure_.message = std::move(reason);
  }
  // A failure of the host-free floor: GenericFailure, with the properties of its system call.
  ModuleError(core::Failure failure) noexcept  // NOLINT: a Failure is a ModuleError wherever one is answered
      : status_(kGenericFailure), failure_(std::move(failure)) {}
  [[nodiscard]] static ModuleError from_status(napi_status status, std::string_view reason) {
    return ModuleError(map_status(status), core::String(reason));
  }
  // A failure that is a JavaScript exception captured from the host; `value` is a reference
  // (count 1) to the thrown value, which is what JavaScript finally receives.
  [[nodiscard]] static ModuleError holding(napi_ref value) noexcept {
    ModuleError error(kGenericFailure, core::String());
    error.held_value_ = value;
    return error;
  }

  ModuleError(ModuleError&& other) noexcept
      : status_(other.status_),
        failure_(std::move(other.failure_)),
        held_value_(std::exchange(other.held_value_, nullptr)) {}
  ModuleError& operator=(ModuleError&& other) noexcept {
    if (this != &other) {
      status_ = other.status_;
      failure_ = std::move(other.failure_);
      held_value_ = std::exchange(other.held_value_, nullptr);
    }
    return *this;
  }
  ModuleError(const ModuleError&) = delete;
  ModuleError& operator=(const ModuleError&) = delete;
  ~ModuleError() = default;

  [[nodiscard]] std::int32_t status() const noexcept { return status_; }
  [[nodiscard]] const core::String& reason() const noexcept { return failure_.message; }
  // The reason, and the system call behind it when one failed.
  [[nodiscard]] const core::Failure& failure() const noexcept { return failure_; }

  // Hands the held reference over to the caller, who deletes it.
  [[nodiscard]] napi_ref take_held_value() noexcept { return std::exchange(held_value_, nullptr); }

 private:
  std::int32_t status_;
  core::Failure failure_;
  napi_ref held_value_ = nullptr;
};

// A value or the ModuleError that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
      : state_(std::in_place_index<0>, std::move(value)) {}                                 // NOLINT
  Result(ModuleError error) noexcept : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  Result(core::Failure failure) noexcept : Result(ModuleError(std::move(failure))) {}       // NOLINT

  [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
  [[nodiscard]] T& value() noexcept { return *std::get_if<0>(&state_); }
  [[nodiscard]] ModuleError& error() noexcept { return *std::get_if<1>(&state_); }

 private:
  std::variant<T, ModuleError> state_;
};

// Success, or the ModuleError of a failed operation that has no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() noexcept = default;
  Result(ModuleError error) noexcept : error_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  Result(core::Failure failure) noexcept : Result(ModuleError(std::move(failure))) {}       // NOLINT
  [[nodiscard]] bool ok() const noexcept { return error_.index() == 0; }
  [[nodiscard]] ModuleError& error() noexcept { return *std::get_if<1>(&error_); }

 private:
  std::variant<std::monostate, ModuleError> error_;
};

// Raises `error` in the host: nothing of its own for status 10 (the pending exception stands),
// an exception already pending is raised again in its place, otherwise module_error_to_js.
// Only the callback adapter (napi/callback.h) calls it.
void throw_module_error(napi_env env, ModuleError error) noexcept;

// The JavaScript value of `error`: its held value when that is an Error, else a new Error with
// `message` = reason and `code` = status_name(status), and `errno`, `syscall` and `path` when a
// system call failed.
[[nodiscard]] napi_value module_error_to_js(napi_env env, ModuleError error) noexcept;

}  // namespace korvath::napi
