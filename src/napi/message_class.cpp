// The Message class: what an instance's accessors read and write, and how its record is wrapped
// on it and released with it.
#include "napi/message_class.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/utf8_to_utf16.h"
#include "napi/convert.h"
#include "napi/host.h"

namespace korvath::napi {

using core::MessageRecord;
using core::RecordText;
using core::TextForm;

namespace {

constexpr char kClassName[] = "Message";
constexpr std::size_t kClassNameLength = sizeof(kClassName) - 1;
// The type path that conversion failures name.
constexpr std::string_view kMessageTypePath = "korvath::napi::Message";

constexpr std::string_view kCallInfoFailure = "Failed to initialize napi function call.";
constexpr std::string_view kUnwrapFailure = "Failed to unwrap exclusive reference of `Message` type from napi value";
constexpr std::string_view kTextToJsFailure = "Failed to convert native UTF-8 string into a JavaScript string";
constexpr std::string_view kNumberToJsFailure =
    "Failed to convert native unsigned 32-bit integer into a JavaScript number";
constexpr std::string_view kUndefinedFailure = "Failed to create napi undefined value";

napi_value raise(napi_env env, ModuleError error) noexcept {
  throw_module_error(env, std::move(error));
  return nullptr;
}

ModuleError conversion_failure(napi_status status, std::string_view wording) {
  core::String reason(wording);
  reason += kMessageTypePath;
  reason += '`';
  return ModuleError(map_status(status), std::move(reason));
}

// The record wrapped on `self`, if it is one of this thread's Message records.
Result<MessageRecord*> unwrap_record(napi_env env, napi_value self) {
  void* address = nullptr;
  if (const napi_status status = host::napi_unwrap(env, self, &address); status != napi_ok) {
    return ModuleError::from_status(status, kUnwrapFailure);
  }
  // An address of a foreign wrap fails like an object without one (the host says invalid_arg).
  if (address == nullptr || !this_thread().wrapped_records.contains(address)) {
    return ModuleError::from_status(napi_invalid_arg, kUnwrapFailure);
  }
  return static_cast<MessageRecord*>(address);
}

// How a text is handed to the host, decided on the first read. Pure ASCII goes through the
// Latin-1 call, which copies the bytes as they are; other valid UTF-8 is decoded here into
// UTF-16, which the host copies, since the host's own UTF-8 decoder takes two slow passes;
// anything else (never made by the module, but kept safe) goes to the host's UTF-8 call.
enum class Utf16Copy { made, invalid, no_room };

// A text that is neither ASCII nor known to be otherwise, decoded to UTF-16 and handed over;
// makes nothing when the text is not well-formed or the copy's block cannot be allocated.
Utf16Copy utf16_text_to_js(napi_env env, const RecordText& text, napi_value* result, napi_status* status) {
  constexpr std::size_t kStackUnits = 512;
  char16_t on_stack[kStackUnits];
  char16_t* units = text.size <= kStackUnits
                        ? on_stack
                        : static_cast<char16_t*>(core::try_allocate_bytes(text.size * sizeof(char16_t)));
  if (units == nullptr) return Utf16Copy::no_room;
  const std::size_t count = core::utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.bytes), text.size, units);
  if (count != core::kInvalidUtf8) *status = host::napi_create_string_utf16(env, units, count, result);
  if (units != on_stack) core::free_bytes(units);
  return count != core::kInvalidUtf8 ? Utf16Copy::made : Utf16Copy::invalid;
}

// The host's status, or nullopt when the UTF-16 copy's block cannot be allocated.
std::optional<napi_status> text_to_js(napi_env env, RecordText& text, napi_value* result) {
  if (text.form == TextForm::undecided)
    text.form = core::is_ascii(text.bytes, text.size) ? TextForm::ascii : TextForm::utf16;
  if (text.form == TextForm::ascii) return host::napi_create_string_latin1(env, text.bytes, text.size, result);
  if (text.form == TextForm::utf16) {
    napi_status status = napi_ok;
    switch (utf16_text_to_js(env, text, result, &status)) {
      case Utf16Copy::made:
        return status;
      case Utf16Copy::no_room:
        return std::nullopt;
      case Utf16Copy::invalid:
        text.form = TextForm::utf8;
        break;
    }
  }
  return host::napi_create_string_utf8(env, text.bytes, text.size, result);
}

// The engine is told of the records' bytes in steps of this much, so that a batch or a
// finaliser seldom calls into it.
constexpr std::int64_t kReportStep = std::int64_t{1} << 20;

// Tells the engine how far the records' bytes have moved since it was last told, once that
// is a step or more. napi_adjust_external_memory takes a basic env, so a finaliser that runs
// during a collection may call it.
void report_record_bytes(napi_env env, ThreadState& state) noexcept {
  const std::int64_t change = state.record_bytes - state.reported_record_bytes;
  if (change < kReportStep && change > -kReportStep) return;
  std::int64_t adjusted = 0;
  if (host::napi_adjust_external_memory(env, change, &adjusted) == napi_ok)
    state.reported_record_bytes = state.record_bytes;
}

enum class Field { key, value, line, col };

template <Field F>
napi_value get_field(napi_env env, napi_callback_info info) noexcept {
  napi_value self = nullptr;
  if (const napi_status status = host::napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
      status != napi_ok) {
    return raise(env, ModuleError::from_status(status, kCallInfoFailure));
  }
  Result<MessageRecord*> unwrapped = unwrap_record(env, self);
  if (!unwrapped.ok()) return raise(env, std::move(unwrapped.error()));
  MessageRecord& record = *unwrapped.value();

  napi_value result = nullptr;
  napi_status status = napi_ok;
  if constexpr (F == Field::key || F == Field::value) {
    const std::optional<napi_status> handed = text_to_js(env, F == Field::key ? record.key : record.value, &result);
    if (!handed) return raise(env, core::out_of_memory());
    status = *handed;
  } else if constexpr (F == Field::line) {
    status = host::napi_create_uint32(env, record.line, &result);
  } else {
    status = host::napi_create_uint32(env, record.col, &result);
  }
  if (status != napi_ok) {
    constexpr bool is_text = F == Field::key || F == Field::value;
    return raise(env, ModuleError::from_status(status, is_text ? kTextToJsFailure : kNumberToJsFailure));
  }
  return result;
}

template <Field F>
napi_value set_field(napi_env env, napi_callback_info info) noexcept {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_value self = nullptr;
  if (const napi_status status = host::napi_get_cb_info(env, info, &argc, argv, &self, nullptr); status != napi_ok) {
    return raise(env, ModuleError::from_status(status, kCallInfoFailure));
  }
  if (argc == 0) return raise(env, ModuleError(napi_invalid_arg, core::String("1 arguments required by received 0.")));
  Result<MessageRecord*> unwrapped = unwrap_record(env, self);
  if (!unwrapped.ok()) return raise(env, std::move(unwrapped.error()));
  MessageRecord& record = *unwrapped.value();

  // Convert first and store only on success, so a failed assignment leaves the record as it was.
  if constexpr (F == Field::key || F == Field::value) {
    Result<core::TextBlock> text = text_block_from_js_value(env, argv[0], Bytes::refused);
    if (!text.ok()) return raise(env, std::move(text.error()));
    RecordText& field = F == Field::key ? record.key : record.value;
    const std::int64_t released = field.own_block ? field.size : 0;
    if (!core::replace_text(field, text.value().view())) return raise(env, core::out_of_memory());
    const std::int64_t change = static_cast<std::int64_t>(field.size) - released;
    ThreadState& state = this_thread();
    if (std::size_t* bytes = state.wrapped_records.find(&record); bytes != nullptr) {
      *bytes += change;
      state.record_bytes += change;
      report_record_bytes(env, state);
    }
  } else {
    Result<std::uint32_t> number = u32_from_js_value(env, argv[0]);
    if (!number.ok()) return raise(env, std::move(number.error()));
    (F == Field::line ? record.line : record.col) = number.value();
  }

  napi_value undefined = nullptr;
  if (const napi_status status = host::napi_get_undefined(env, &undefined); status != napi_ok) {
    return raise(env, ModuleError::from_status(status, kUndefinedFailure));
  }
  return undefined;
}

napi_value refuse_construction(napi_env env, napi_callback_info) noexcept {
  // Instances are made by the batch script on the class's prototype, never by the constructor.
  (void)host::napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

// Runs when the instance is collected: during the collection itself where the host does that
// (the module asks for it at load), else later from the event loop. Either way it calls only
// what a finaliser may call during a collection: no JavaScript, and no napi_delete_reference,
// which older hosts forbid there; the wrap's reference is the host's own, since wrap_record
// asks for none.
void finalize_message(napi_env env, void* data, void*) noexcept {
  auto* record = static_cast<MessageRecord*>(data);
  ThreadState& state = this_thread();
  if (const std::optional<std::size_t> bytes = state.wrapped_records.erase(record)) {
    state.record_bytes -= static_cast<std::int64_t>(*bytes);
  }
  core::destroy_record(record);
  report_record_bytes(env, state);
}

}  // namespace

Result<napi_ref> register_message_class(napi_env env, napi_value exports) {
  constexpr auto attributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor properties[] = {
      {"key", nullptr, nullptr, get_field<Field::key>, set_field<Field::key>, nullptr, attributes, nullptr},
      {"value", nullptr, nullptr, get_field<Field::value>, set_field<Field::value>, nullptr, attributes, nullptr},
      {"line", nullptr, nullptr, get_field<Field::line>, set_field<Field::line>, nullptr, attributes, nullptr},
      {"col", nullptr, nullptr, get_field<Field::col>, set_field<Field::col>, nullptr, attributes, nullptr},
  };
  constexpr std::string_view kRegisterFailure = "Failed to register class `Message`";

  napi_value constructor = nullptr;
  if (const napi_status status =
          host::napi_define_class(env, kClassName, kClassNameLength, refuse_construction, nullptr,
                                  sizeof(properties) / sizeof(properties[0]), properties, &constructor);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  if (const napi_status status = host::napi_set_named_property(env, exports, kClassName, constructor);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  napi_ref reference = nullptr;
  if (const napi_status status = host::napi_create_reference(env, constructor, 1, &reference); status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  return reference;
}

Result<napi_value> message_constructor(napi_env env, const ThreadState& state) {
  if (state.message_constructor == nullptr) {
    return ModuleError(napi_invalid_arg,
                       core::String("Constructor of class `Message` not found while converting a native value into "
                                    "a JavaScript value"));
  }
  napi_value constructor = nullptr;
  if (const napi_status status = host::napi_get_reference_value(env, state.message_constructor, &constructor);
      status != napi_ok) {
    return conversion_failure(status, "Failed to get constructor reference of class `");
  }
  return constructor;
}

Result<void> wrap_record(napi_env env, ThreadState& state, napi_value object, MessageRecord* record) {
  // Entered first, so that a table that cannot grow fails the wrap before the host has it.
  const std::size_t bytes = core::record_bytes(*record);
  if (!state.wrapped_records.insert_or_assign(record, bytes)) return core::out_of_memory();
  if (const napi_status status = host::napi_wrap(env, object, record, finalize_message, nullptr, nullptr);
      status != napi_ok) {
    (void)state.wrapped_records.erase(record);
    return conversion_failure(status, "Failed to wrap native object of class `");
  }
  state.record_bytes += static_cast<std::int64_t>(bytes);
  report_record_bytes(env, state);
  return {};
}

}  // namespace korvath::napi
