// The host part of record blocks: the handle and its finaliser, the check from a handle and
// index to a record, and the calls of a class's instance maker.
#include "napi/record_block_handle.h"

#include <charconv>
#include <utility>

#include "napi/host.h"
#include "napi/instance_batch.js.h"
#include "napi/kept_script.h"

namespace korvath::napi {

namespace {

// The engine is told of the blocks' bytes in steps of this much, so that small parses and
// their finalisers seldom call into it.
constexpr std::int64_t kReportStep = std::int64_t{1} << 20;

// Tells the engine how far the blocks' bytes have moved since it was last told, once that is
// a step or more. napi_adjust_external_memory takes a basic env, so a finaliser that runs
// during a collection may call it.
void report_block_bytes(napi_env env, ThreadState& state) noexcept {
  const std::int64_t change = state.block_bytes - state.reported_block_bytes;
  if (change < kReportStep && change > -kReportStep) return;
  std::int64_t adjusted = 0;
  if (host::napi_adjust_external_memory(env, change, &adjusted) == napi_ok)
    state.reported_block_bytes = state.block_bytes;
}

// Runs when the last instance holding the handle has been collected: during the collection
// itself where the host does that (the module asks for it at load), else later from the event
// loop. Either way it calls only what a finaliser may call during a collection: no
// JavaScript, no reference to delete.
void finalize_block(napi_env env, void* data, void*) noexcept {
  auto* block = static_cast<core::RecordBlockBase*>(data);
  ThreadState& state = this_thread();
  if (state.shared_messages.block == block) state.shared_messages.block = nullptr;
  state.block_bytes -= static_cast<std::int64_t>(block->bytes());
  block->destroy();
  report_block_bytes(env, state);
}

core::String diverted(std::string_view class_name, std::string_view what) {
  core::String reason("Failed to store the ");
  reason += class_name;
  reason += " instances: ";
  reason += what;
  return reason;
}

ModuleError length_mismatch(std::string_view class_name, std::uint32_t length, std::uint32_t stored) {
  char digits[2][16];
  const auto length_end = std::to_chars(digits[0], digits[0] + 16, length).ptr;
  const auto stored_end = std::to_chars(digits[1], digits[1] + 16, stored).ptr;
  core::String reason = diverted(class_name, "the result array holds ");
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

// One call of the instance maker: instances [start, start + count) into `array`; `restore`
// gives the array its prototype back.
// `first` is the block index of the record at array index 0.
Result<void> call_instance_maker(napi_env env, napi_value instance_maker, napi_value array, napi_value handle,
                                 std::uint32_t start, std::uint32_t count, std::uint32_t first, napi_value restore) {
  constexpr std::string_view kCallFailure = "Failed to call the script that makes record instances";
  napi_value arguments[6] = {array, nullptr, handle, nullptr, restore, nullptr};
  napi_status status = host::napi_create_uint32(env, start, &arguments[1]);
  if (status == napi_ok) status = host::napi_create_uint32(env, count, &arguments[3]);
  if (status == napi_ok && restore == nullptr) status = host::napi_get_undefined(env, &arguments[4]);
  if (status == napi_ok) status = host::napi_create_uint32(env, first, &arguments[5]);
  if (status != napi_ok) return ModuleError::from_status(status, kCallFailure);
  napi_value ignored = nullptr;
  // The exception that the script met, or the host raised, is what the caller sees.
  status = host::napi_call_function(env, array, instance_maker, 6, arguments, &ignored);
  if (status != napi_ok) return ModuleError::from_status(status, "");
  return {};
}

Result<std::uint32_t> array_length(napi_env env, napi_value array) {
  std::uint32_t length = 0;
  if (const napi_status status = host::napi_get_array_length(env, array, &length); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to get the length of the result array");
  }
  return length;
}

}  // namespace

Result<napi_value> make_block_handle(napi_env env, ThreadState& state, core::RecordBlockBase* block) {
  napi_value handle = nullptr;
  if (const napi_status status = host::napi_create_external(env, block, finalize_block, nullptr, &handle);
      status != napi_ok) {
    block->destroy();
    return ModuleError::from_status(status, "Failed to create the handle of a record block");
  }
  state.block_bytes += static_cast<std::int64_t>(block->bytes());
  report_block_bytes(env, state);
  return handle;
}

void count_block_bytes(napi_env env, ThreadState& state, std::int64_t change) noexcept {
  state.block_bytes += change;
  report_block_bytes(env, state);
}

namespace detail {

Result<core::RecordBlockBase*> block_of_handle(napi_env env, napi_value handle, napi_value index, const void* kind,
                                               std::string_view refusal, std::uint32_t* at) {
  void* data = nullptr;
  // Only the class's own accessors pass a handle, and only from an instance that the brand
  // check accepted; the checks below keep a wrong one from ever reading memory.
  if (host::napi_get_value_external(env, handle, &data) != napi_ok || data == nullptr ||
      static_cast<core::RecordBlockBase*>(data)->kind() != kind ||
      host::napi_get_value_uint32(env, index, at) != napi_ok ||
      *at >= static_cast<core::RecordBlockBase*>(data)->size()) {
    return ModuleError(napi_invalid_arg, core::String(refusal));
  }
  return static_cast<core::RecordBlockBase*>(data);
}

}  // namespace detail

Result<napi_value> define_record_instances(napi_env env, napi_ref& kept, napi_callback refuse, napi_value prototype,
                                           napi_value define_accessors) {
  constexpr std::string_view kScriptFailure = "Failed to compile the script that makes record instances";
  napi_value receiver = nullptr;
  if (const napi_status status = host::napi_get_undefined(env, &receiver); status != napi_ok) {
    return ModuleError::from_status(status, kScriptFailure);
  }
  napi_value define_class = nullptr;
  if (kept != nullptr) (void)host::napi_get_reference_value(env, kept, &define_class);
  if (define_class == nullptr) {
    napi_value factory = compile_script(env, scripts::instance_batch);
    napi_value refuse_function = nullptr;
    if (factory == nullptr ||
        host::napi_create_function(env, "refuse", 6, refuse, nullptr, &refuse_function) != napi_ok ||
        host::napi_call_function(env, receiver, factory, 1, &refuse_function, &define_class) != napi_ok) {
      return ModuleError(kGenericFailure, core::String(kScriptFailure));
    }
    napi_ref made = nullptr;
    if (const napi_status status = host::napi_create_reference(env, define_class, 1, &made); status != napi_ok) {
      return ModuleError::from_status(status, kScriptFailure);
    }
    if (kept != nullptr) (void)host::napi_delete_reference(env, kept);
    kept = made;
  }
  napi_value arguments[2] = {prototype, define_accessors};
  napi_value instance_maker = nullptr;
  if (const napi_status status = host::napi_call_function(env, receiver, define_class, 2, arguments, &instance_maker);
      status != napi_ok) {
    return ModuleError::from_status(status, kScriptFailure);
  }
  return instance_maker;
}

// Two calls: the first makes every instance, taking the array's prototype away before it
// stores one, and is checked for that and for the length; the second, empty, gives the
// prototype back and is checked for that. The checks catch a replaced built-in that the
// script captured when it was compiled.
Result<napi_value> store_instances(napi_env env, napi_value instance_maker, napi_value handle, std::uint32_t count,
                                   std::string_view class_name) {
  return store_instances(env, instance_maker, handle, 0, count, class_name);
}

Result<napi_value> store_instances(napi_env env, napi_value instance_maker, napi_value handle, std::uint32_t first,
                                   std::uint32_t count, std::string_view class_name) {
  napi_value array = nullptr;
  napi_value prototype = nullptr;
  if (const napi_status status = host::napi_create_array(env, &array); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  if (const napi_status status = host::napi_get_prototype(env, array, &prototype); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  if (count == 0) return array;
  if (Result<void> made = call_instance_maker(env, instance_maker, array, handle, 0, count, first, nullptr);
      !made.ok()) {
    return std::move(made.error());
  }
  Result<std::uint32_t> length = array_length(env, array);
  if (!length.ok()) return std::move(length.error());
  if (length.value() != count) return length_mismatch(class_name, length.value(), count);
  // Elements stored while the array has a prototype could have met its accessors.
  if (!has_prototype(env, array, nullptr)) {
    return ModuleError(kGenericFailure, diverted(class_name, "the result array kept a prototype while it was filled"));
  }
  if (Result<void> restored = call_instance_maker(env, instance_maker, array, handle, count, 0, first, prototype);
      !restored.ok()) {
    return std::move(restored.error());
  }
  length = array_length(env, array);
  if (!length.ok()) return std::move(length.error());
  if (length.value() != count) return length_mismatch(class_name, length.value(), count);
  if (!has_prototype(env, array, prototype)) {
    return ModuleError(kGenericFailure, diverted(class_name, "the result array did not get Array.prototype back"));
  }
  return array;
}

}  // namespace korvath::napi
