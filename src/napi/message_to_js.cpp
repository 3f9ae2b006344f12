// message_to_js: one call of the batch script makes a batch's instances, its native callback
// wraps the records on them, and the script stores them; the result array is then checked.
#include "napi/message_to_js.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "napi/host.h"
#include "napi/instance_batch.js.h"
#include "napi/kept_script.h"
#include "napi/message_class.h"

namespace korvath::napi {

// The batch of the message_to_js call under way, which the script's callback takes.
struct PendingBatch {
  std::span<core::MessageRecord* const> records;
  bool taken = false;  // the callback ran
  std::size_t wrapped = 0;
  std::optional<ModuleError> failure;
};

namespace {

constexpr std::string_view kCallInfoFailure = "Failed to initialize napi function call.";
constexpr std::string_view kScriptFailure = "Failed to compile the script that makes Message instances";

// The native half of the batch script: wraps the batch's records on the objects it is called
// with, in order, and answers how many it wrapped. Only the script holds it, and it wraps for
// one batch once: called again, it finds no batch and wraps nothing.
napi_value wrap_batch(napi_env env, napi_callback_info info) noexcept {
  ThreadState& state = this_thread();
  PendingBatch* batch = std::exchange(state.pending_batch, nullptr);
  if (batch == nullptr) return nullptr;
  batch->taken = true;
  std::size_t argc = kInstanceBatchSize;
  napi_value objects[kInstanceBatchSize];
  if (const napi_status status = host::napi_get_cb_info(env, info, &argc, objects, nullptr, nullptr);
      status != napi_ok) {
    batch->failure = ModuleError::from_status(status, kCallInfoFailure);
    return nullptr;
  }
  const std::size_t count = argc < batch->records.size() ? argc : batch->records.size();
  for (; batch->wrapped < count; ++batch->wrapped) {
    Result<void> wrapped = wrap_record(env, state, objects[batch->wrapped], batch->records[batch->wrapped]);
    if (!wrapped.ok()) {
      batch->failure = std::move(wrapped.error());
      return nullptr;
    }
  }
  napi_value wrapped = nullptr;
  (void)host::napi_create_uint32(env, static_cast<std::uint32_t>(batch->wrapped), &wrapped);
  return wrapped;
}

// Compiles the batch script and calls its factory with the native callback.
napi_value compile_batch_script(napi_env env) {
  napi_value factory = compile_script(env, scripts::instance_batch);
  napi_value callback = nullptr;
  napi_value receiver = nullptr;
  napi_value function = nullptr;
  if (factory == nullptr ||
      host::napi_create_function(env, "wrapBatch", 9, wrap_batch, nullptr, &callback) != napi_ok ||
      host::napi_get_undefined(env, &receiver) != napi_ok ||
      host::napi_call_function(env, receiver, factory, 1, &callback, &function) != napi_ok) {
    return nullptr;
  }
  return function;
}

// This environment's batch script: the one kept for the thread, or a new one.
Result<napi_value> batch_script(napi_env env, ThreadState& state) {
  napi_value function = kept_script(env, state.scripts.instance_batch, compile_batch_script);
  if (function == nullptr) return ModuleError(kGenericFailure, core::String(kScriptFailure));
  return function;
}

core::String diverted(std::string_view what) {
  core::String reason("Failed to store the Message instances: ");
  reason += what;
  return reason;
}

ModuleError length_mismatch(std::uint32_t length, std::uint32_t stored) {
  char digits[2][16];
  const auto length_end = std::to_chars(digits[0], digits[0] + 16, length).ptr;
  const auto stored_end = std::to_chars(digits[1], digits[1] + 16, stored).ptr;
  core::String reason = diverted("the result array holds ");
  reason.append(digits[0], length_end);
  reason += " elements where ";
  reason.append(digits[1], stored_end);
  reason += " were stored (a replaced built-in or a patched prototype diverted a batch)";
  return ModuleError(kGenericFailure, std::move(reason));
}

// Whether `array`'s prototype is `expected` (nullptr: no prototype).
bool has_prototype(napi_env env, napi_value array, napi_value expected) {
  napi_value prototype = nullptr;
  if (host::napi_get_prototype(env, array, &prototype) != napi_ok) return false;
  if (expected == nullptr) {
    napi_valuetype type = napi_undefined;
    return host::napi_typeof(env, prototype, &type) == napi_ok && type == napi_null;
  }
  bool same = false;
  return host::napi_strict_equals(env, prototype, expected, &same) == napi_ok && same;
}

// One call of the script over `records`, with the checks of what it left in the array.
Result<void> store_batch(napi_env env, ThreadState& state, ResultArray& result, napi_value constructor,
                         std::span<core::MessageRecord* const> records, bool restore) {
  Result<napi_value> script = batch_script(env, state);
  if (!script.ok()) {
    for (core::MessageRecord* record : records) core::destroy_record(record);
    return std::move(script.error());
  }
  // The array, the index of the batch's first element, the class's constructor, the count, and
  // the prototype to give back (undefined before the last batch).
  napi_value arguments[5] = {result.array, nullptr, constructor, nullptr, result.prototype};
  napi_status status = host::napi_create_uint32(env, result.stored, &arguments[1]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(records.size()), &arguments[3]);
  if (status == napi_ok && !restore) status = host::napi_get_undefined(env, &arguments[4]);
  if (status != napi_ok) {
    for (core::MessageRecord* record : records) core::destroy_record(record);
    return ModuleError::from_status(status, kScriptFailure);
  }

  PendingBatch batch{records, false, 0, std::nullopt};
  state.pending_batch = &batch;
  napi_value ignored = nullptr;
  status = host::napi_call_function(env, result.array, script.value(), 5, arguments, &ignored);
  state.pending_batch = nullptr;

  // The wrapped records are their instances' now; the rest go with the failure.
  for (std::size_t i = batch.wrapped; i < records.size(); ++i) core::destroy_record(records[i]);
  if (batch.failure) return std::move(*batch.failure);
  // The exception that the script met, or the host raised, is what the caller sees.
  if (status != napi_ok) return ModuleError::from_status(status, "");
  if (!batch.taken || batch.wrapped != records.size()) {
    return ModuleError(kGenericFailure, diverted("the batch script did not hand its objects over"));
  }
  const std::uint32_t stored = result.stored + static_cast<std::uint32_t>(records.size());
  std::uint32_t length = 0;
  if (const napi_status got = host::napi_get_array_length(env, result.array, &length); got != napi_ok) {
    return ModuleError::from_status(got, "Failed to get the length of the result array");
  }
  if (length != stored) return length_mismatch(length, stored);
  // Elements stored while the array has a prototype could have met its accessors.
  if (result.stored == 0 && !has_prototype(env, result.array, nullptr)) {
    return ModuleError(kGenericFailure, diverted("the result array kept a prototype while it was filled"));
  }
  if (restore && !has_prototype(env, result.array, result.prototype)) {
    return ModuleError(kGenericFailure, diverted("the result array did not get Array.prototype back"));
  }
  result.stored = stored;
  return {};
}

}  // namespace

Result<void> message_to_js(napi_env env, ThreadState& state, ResultArray& result,
                           std::span<core::MessageRecord* const> records, bool last) {
  if (records.empty() && (!last || result.stored == 0)) return {};
  Result<napi_value> constructor = message_constructor(env, state);
  if (!constructor.ok()) {
    for (core::MessageRecord* record : records) core::destroy_record(record);
    return std::move(constructor.error());
  }
  // The first batch is checked for having taken the prototype away before any batch gives it
  // back, so a call whose first batch is its last gives it back in a second, empty one.
  const bool first = result.stored == 0;
  if (Result<void> stored = store_batch(env, state, result, constructor.value(), records, last && !first);
      !stored.ok() || !(last && first)) {
    return stored;
  }
  return store_batch(env, state, result, constructor.value(), {}, true);
}

}  // namespace korvath::napi
