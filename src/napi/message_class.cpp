// The Message class: what an instance's accessors read and write. The accessors on the
// prototype (message_accessors.js) go from an instance to its block handle and index by its
// private fields (instance_batch.js) and call the native halves below with the two.
#include "napi/message_class.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/message_record.h"
#include "core/utf8_to_utf16.h"
#include "napi/callback.h"
#include "napi/convert.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/message_accessors.js.h"
#include "napi/record_block_handle.h"
#include "napi/thread_state.h"

namespace korvath::napi {

using core::MessageRecord;
using core::RecordText;
using core::TextForm;

namespace {

constexpr char kClassName[] = "Message";
constexpr std::size_t kClassNameLength = sizeof(kClassName) - 1;

constexpr std::string_view kUnwrapFailure = "Failed to unwrap exclusive reference of `Message` type from napi value";
constexpr std::string_view kTextToJsFailure = "Failed to convert native UTF-8 string into a JavaScript string";
constexpr std::string_view kNumberToJsFailure =
    "Failed to convert native unsigned 32-bit integer into a JavaScript number";
constexpr std::string_view kUndefinedFailure = "Failed to create napi undefined value";
constexpr std::string_view kRegisterFailure = "Failed to register class `Message`";

// Hands a text to the host, in the form decided on its first read. Pure ASCII goes through the
// Latin-1 call, which copies the bytes as they are; other text is decoded here into UTF-16,
// which the host copies, since the host's own UTF-8 decoder takes two slow passes. Every
// record text is valid UTF-8: the module makes them only from checked bytes, converted
// strings and decoded escapes, which refuse lone surrogates.
Result<napi_value> text_to_js(napi_env env, RecordText& text) {
  if (text.form == TextForm::undecided)
    text.form = core::is_ascii(text.bytes, text.size) ? TextForm::ascii : TextForm::utf16;
  napi_value result = nullptr;
  napi_status status = napi_ok;
  if (text.form == TextForm::ascii) {
    status = host::napi_create_string_latin1(env, text.bytes, text.size, &result);
  } else {
    constexpr std::size_t kStackUnits = 512;
    char16_t on_stack[kStackUnits];
    char16_t* units = text.size <= kStackUnits
                          ? on_stack
                          : static_cast<char16_t*>(core::try_allocate_bytes(text.size * sizeof(char16_t)));
    if (units == nullptr) return core::out_of_memory();
    const std::size_t count = core::utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.bytes), text.size, units);
    status = host::napi_create_string_utf16(env, units, count, &result);
    if (units != on_stack) core::free_bytes(units);
  }
  if (status != napi_ok) return ModuleError::from_status(status, kTextToJsFailure);
  return result;
}

enum class Field { key, value, line, col };

// What an accessor's native half is called with: the instance's handle and index, and for a
// setter the value assigned.
struct AccessorCall {
  RecordInBlock<MessageRecord> found;
  napi_value assigned;
};

Result<AccessorCall> accessor_call(napi_env env, napi_callback_info info) {
  Result<CallArguments<3>> call = call_arguments<3>(env, info);
  if (!call.ok()) return std::move(call.error());
  const auto& values = call.value().values;
  Result<RecordInBlock<MessageRecord>> found =
      record_of_handle<MessageRecord>(env, values[0], values[1], kUnwrapFailure);
  if (!found.ok()) return std::move(found.error());
  return AccessorCall{found.value(), values[2]};
}

// get(handle, index)
template <Field F>
Result<napi_value> get_field(napi_env env, napi_callback_info info) {
  Result<AccessorCall> call = accessor_call(env, info);
  if (!call.ok()) return std::move(call.error());
  MessageRecord& record = *call.value().found.record;
  if constexpr (F == Field::key || F == Field::value) {
    return text_to_js(env, F == Field::key ? record.key : record.value);
  } else {
    napi_value result = nullptr;
    if (const napi_status status = host::napi_create_uint32(env, F == Field::line ? record.line : record.col, &result);
        status != napi_ok) {
      return ModuleError::from_status(status, kNumberToJsFailure);
    }
    return result;
  }
}

// set(handle, index, value): converts first and stores only on success, so a failed
// assignment leaves the record as it was.
template <Field F>
Result<napi_value> set_field(napi_env env, napi_callback_info info) {
  Result<AccessorCall> call = accessor_call(env, info);
  if (!call.ok()) return std::move(call.error());
  MessageRecord& record = *call.value().found.record;
  const napi_value assigned = call.value().assigned;
  if constexpr (F == Field::key || F == Field::value) {
    Result<core::TextBlock> text = text_block_from_js_value(env, assigned, Bytes::refused);
    if (!text.ok()) return std::move(text.error());
    RecordText& field = F == Field::key ? record.key : record.value;
    const std::int64_t released = field.own_block ? field.size : 0;
    if (!call.value().found.block->replace_text(field, text.value().view())) return core::out_of_memory();
    count_block_bytes(env, this_thread(), static_cast<std::int64_t>(field.size) - released);
  } else {
    Result<std::uint32_t> number = u32_from_js_value(env, assigned);
    if (!number.ok()) return std::move(number.error());
    (F == Field::line ? record.line : record.col) = number.value();
  }
  napi_value undefined = nullptr;
  if (const napi_status status = host::napi_get_undefined(env, &undefined); status != napi_ok) {
    return ModuleError::from_status(status, kUndefinedFailure);
  }
  return undefined;
}

// Thrown by an accessor whose receiver is not an instance the module made.
Result<napi_value> refuse_receiver(napi_env, napi_callback_info) {
  return ModuleError(napi_invalid_arg, core::String(kUnwrapFailure));
}

// Thrown by a setter called without an argument.
Result<napi_value> refuse_no_argument(napi_env, napi_callback_info) {
  return ModuleError(napi_invalid_arg, core::String("1 arguments required by received 0."));
}

napi_value refuse_construction(napi_env env, napi_callback_info) noexcept {
  // Instances are made by the instance maker on the class's prototype, never by the constructor.
  (void)host::napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

// The native functions message_accessors.js is called with, in its parameters' order.
struct NativeFunction {
  const char* name;
  napi_callback callback;
};
constexpr NativeFunction kAccessorFunctions[] = {
    {"getKey", callback<get_field<Field::key>>},   {"getValue", callback<get_field<Field::value>>},
    {"getLine", callback<get_field<Field::line>>}, {"getCol", callback<get_field<Field::col>>},
    {"setKey", callback<set_field<Field::key>>},   {"setValue", callback<set_field<Field::value>>},
    {"setLine", callback<set_field<Field::line>>}, {"setCol", callback<set_field<Field::col>>},
    {"noArgument", callback<refuse_no_argument>},
};
constexpr std::size_t kAccessorArguments = 1 + sizeof(kAccessorFunctions) / sizeof(kAccessorFunctions[0]);

Result<napi_value> create_function(napi_env env, const char* name, napi_callback function) {
  napi_value created = nullptr;
  if (const napi_status status =
          host::napi_create_function(env, name, std::string_view(name).size(), function, nullptr, &created);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  return created;
}

// message_accessors.js called with the prototype and the native halves: the function that
// defines the accessors once instance_batch.js hands it the way to handles and indices.
Result<napi_value> accessor_definer(napi_env env, napi_value prototype) {
  napi_value arguments[kAccessorArguments] = {prototype};
  for (std::size_t i = 1; i < kAccessorArguments; ++i) {
    Result<napi_value> function =
        create_function(env, kAccessorFunctions[i - 1].name, kAccessorFunctions[i - 1].callback);
    if (!function.ok()) return std::move(function.error());
    arguments[i] = function.value();
  }
  napi_value factory = compile_script(env, scripts::message_accessors);
  if (factory == nullptr) return ModuleError(kGenericFailure, core::String(kRegisterFailure));
  napi_value receiver = nullptr;
  napi_value definer = nullptr;
  if (const napi_status status = host::napi_get_undefined(env, &receiver); status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  if (const napi_status status =
          host::napi_call_function(env, receiver, factory, kAccessorArguments, arguments, &definer);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  return definer;
}

}  // namespace

Result<napi_ref> register_message_class(napi_env env, napi_value exports) {
  napi_value constructor = nullptr;
  if (const napi_status status = host::napi_define_class(env, kClassName, kClassNameLength, refuse_construction,
                                                         nullptr, 0, nullptr, &constructor);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  napi_value prototype = nullptr;
  if (const napi_status status = host::napi_get_named_property(env, constructor, "prototype", &prototype);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  Result<napi_value> definer = accessor_definer(env, prototype);
  if (!definer.ok()) return std::move(definer.error());
  Result<napi_value> instance_maker = define_record_instances(env, this_thread().record_instances.message,
                                                              callback<refuse_receiver>, prototype, definer.value());
  if (!instance_maker.ok()) return std::move(instance_maker.error());

  if (const napi_status status = host::napi_set_named_property(env, exports, kClassName, constructor);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  napi_ref reference = nullptr;
  if (const napi_status status = host::napi_create_reference(env, instance_maker.value(), 1, &reference);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  return reference;
}

}  // namespace korvath::napi
