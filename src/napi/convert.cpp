// Conversion of JavaScript arguments into native values, and the description of a rejected value
// that the failure messages carry (made by describe_value.js).
#include "napi/convert.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "core/utf16_to_utf8.h"
#include "napi/describe_value.js.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/thread_state.h"

namespace korvath::napi {

namespace {

constexpr std::string_view kStringTarget = " into native UTF-8 string";
constexpr std::string_view kU32Target = " into native unsigned 32-bit integer";
constexpr std::string_view kDescribeScriptFailure = "Failed to compile the script that describes a rejected value";

Result<core::String> describe_value(napi_env env, napi_value value);

// Where a string's UTF-16 copy stopped: at the length query, at the copy, or for want of memory.
enum class StringCopy { copied, length_refused, copy_refused, out_of_memory };

// A string's UTF-8 form, through the host's UTF-16 copy: it runs at memory speed where the
// host's UTF-8 one decodes a two-byte string unit by unit. `status` is the host's on refusal.
// One block holds both forms: the units are copied into its upper part and encoded from there
// into its start. The encoder allows that with the units at an even offset of at least n + 3
// bytes (see core/utf16_to_utf8.h: its 16-byte shuffled stores reach up to 4 bytes past 3 bytes
// per unit read, one more than n + 2 would allow). The block, offset + 2 * (n + 1) bytes, also
// holds the 3 * n + 2 bytes the encoder may store. Every byte of it is written (the units'
// part by the copy, and the encoded text is at least one byte per unit), so a large block is
// worth putting on huge pages. Its size follows from a string the caller chose, so a block
// that cannot be had is a failure of the call, not of the process.
StringCopy copy_string(napi_env env, napi_value value, core::TextBlock& text, napi_status& status) {
  std::size_t units = 0;
  status = host::napi_get_value_string_utf16(env, value, nullptr, 0, &units);
  if (status != napi_ok) return StringCopy::length_refused;
  const std::size_t units_offset = (units + 4) & ~std::size_t{1};
  const std::size_t block_size = units_offset + (units + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(core::try_allocate_huge_page_block(block_size));
  if (block == nullptr) return StringCopy::out_of_memory;
  auto* wide = reinterpret_cast<char16_t*>(block + units_offset);
  std::size_t copied = 0;
  status = host::napi_get_value_string_utf16(env, value, wide, units + 1, &copied);
  if (status != napi_ok) {
    core::free_huge_page_block(block, block_size);
    return StringCopy::copy_refused;
  }
  text = core::TextBlock(block, core::utf16_to_utf8(wide, copied, block), block_size);
  return StringCopy::copied;
}

// The failure of a value the host would not copy as a string, with the host's `status` and a
// reason that describes the value; `wording` says which step refused.
ModuleError rejected_value(napi_env env, napi_value value, napi_status status, std::string_view wording) {
  napi_valuetype type = napi_undefined;
  if (const napi_status typed = host::napi_typeof(env, value, &type); typed != napi_ok) {
    return ModuleError::from_status(typed, "");
  }
  Result<core::String> description = describe_value(env, value);
  if (!description.ok()) return std::move(description.error());
  core::String reason(wording);
  reason += description.value();
  reason += '`';
  reason += kStringTarget;
  return ModuleError(map_status(status), std::move(reason));
}

}  // namespace

Result<core::TextBlock> text_block_from_js_value(napi_env env, napi_value value, Bytes bytes) {
  core::TextBlock text;
  napi_status status = napi_ok;
  switch (copy_string(env, value, text, status)) {
    case StringCopy::copied:
      return text;
    case StringCopy::out_of_memory:
      return core::out_of_memory();
    case StringCopy::copy_refused:
      return rejected_value(env, value, status, "Failed to convert napi `");
    case StringCopy::length_refused:
      break;
  }
  if (bytes == Bytes::accepted) {
    if (const std::optional<ByteView> view = uint8_array_bytes(env, value)) {
      std::variant<core::TextBlock, core::Failure> copy = core::text_block_from_bytes(view->data, view->size);
      if (auto* failure = std::get_if<core::Failure>(&copy)) return std::move(*failure);
      return std::move(std::get<core::TextBlock>(copy));
    }
  }
  return rejected_value(env, value, status, "Failed to convert JavaScript value `");
}

namespace {

// After JavaScript code threw: an Error is captured into the record, so that the caller receives
// that very object; any other thrown value is raised again and left pending (status 10), which
// throw_module_error then lets stand.
ModuleError capture_exception(napi_env env, napi_status failed) {
  bool pending = false;
  if (host::napi_is_exception_pending(env, &pending) != napi_ok || !pending) {
    return ModuleError::from_status(failed, "");
  }
  napi_value exception = nullptr;
  if (const napi_status status = host::napi_get_and_clear_last_exception(env, &exception); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  bool is_error = false;
  napi_ref held = nullptr;
  if (host::napi_is_error(env, exception, &is_error) == napi_ok && is_error &&
      host::napi_create_reference(env, exception, 1, &held) == napi_ok) {
    return ModuleError::holding(held);
  }
  (void)host::napi_throw(env, exception);
  return ModuleError(napi_pending_exception, core::String());
}

// Descriptions longer than this many characters (UTF-16 units, as JavaScript counts them) are
// cut to it and end in an ellipsis.
constexpr std::uint32_t kDescriptionLimit = 256;

napi_value compile_describe_function(napi_env env) { return compile_script(env, scripts::describe_value); }

// The description of a boolean, number, object or function, as the describe script makes it.
Result<core::String> described_by_script(napi_env env, napi_value value) {
  napi_value describe = kept_script(env, this_thread().scripts.describe_value, compile_describe_function);
  if (describe == nullptr) return ModuleError(kGenericFailure, core::String(kDescribeScriptFailure));
  napi_value receiver = nullptr;
  napi_value arguments[2] = {value, nullptr};
  napi_value description = nullptr;
  napi_status status = host::napi_get_undefined(env, &receiver);
  if (status == napi_ok) status = host::napi_create_uint32(env, kDescriptionLimit, &arguments[1]);
  if (status == napi_ok) status = host::napi_call_function(env, receiver, describe, 2, arguments, &description);
  // A getter, a toJSON, a proxy trap or the name of a function threw.
  if (status != napi_ok) return capture_exception(env, status);
  napi_valuetype type = napi_undefined;
  if (status = host::napi_typeof(env, description, &type); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  // A function whose name is not a string.
  if (type != napi_string) return ModuleError(napi_string_expected, core::String("Get function name failed"));
  Result<core::TextBlock> text = text_block_from_js_value(env, description, Bytes::refused);
  if (!text.ok()) return std::move(text.error());
  return core::String(text.value().view());
}

// The value's type name, and for a boolean, number, object or function what the script says.
Result<core::String> describe_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (const napi_status status = host::napi_typeof(env, value, &type); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  switch (type) {
    case napi_boolean:
    case napi_number:
    case napi_object:
    case napi_function:
      return described_by_script(env, value);
    default:
      return core::String(type_name(type));
  }
}

}  // namespace

std::optional<ByteView> uint8_array_bytes(napi_env env, napi_value value) {
  bool typed = false;
  if (host::napi_is_typedarray(env, value, &typed) != napi_ok || !typed) return std::nullopt;
  napi_typedarray_type type = napi_int8_array;
  std::size_t length = 0;
  void* data = nullptr;
  if (host::napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) != napi_ok ||
      type != napi_uint8_array) {
    return std::nullopt;
  }
  return ByteView{data, length};
}

Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value) {
  std::uint32_t number = 0;
  const napi_status status = host::napi_get_value_uint32(env, value, &number);
  if (status == napi_ok) return number;
  napi_valuetype type = napi_undefined;
  if (const napi_status typed = host::napi_typeof(env, value, &type); typed != napi_ok) {
    return ModuleError::from_status(typed, "");
  }
  core::String reason("Failed to convert napi value ");
  reason += type_name(type);
  reason += kU32Target;
  return ModuleError(map_status(status), std::move(reason));
}

const char* type_name(napi_valuetype type) noexcept {
  // By the host's type numbers, 0 (undefined) to 8 (external); a bigint is 9.
  constexpr const char* kTypeNames[] = {"Undefined", "Null",   "Boolean",  "Number",  "String",
                                        "Symbol",    "Object", "Function", "External"};
  const auto number = static_cast<std::size_t>(type);
  return number < sizeof kTypeNames / sizeof *kTypeNames ? kTypeNames[number] : "Unknown";
}

}  // namespace korvath::napi
