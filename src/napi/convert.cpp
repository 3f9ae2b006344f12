// Conversion of JavaScript arguments into native values, and the description of a rejected value
// that the failure messages carry.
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

// The host's string form of a primitive (booleans and numbers).
Result<core::String> coerced_text(napi_env env, napi_value value) {
  napi_value text = nullptr;
  if (const napi_status status = host::napi_coerce_to_string(env, value, &text); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  Result<core::TextBlock> block = text_block_from_js_value(env, text, Bytes::refused);
  if (!block.ok()) return std::move(block.error());
  return core::String(block.value().view());
}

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
constexpr std::size_t kDescriptionLimit = 256;
constexpr std::string_view kEllipsis = "\u2026";

// prefix + `text` (a string) + suffix, cut to kDescriptionLimit characters plus the ellipsis
// when longer, never between the halves of a surrogate pair. Only the characters kept are
// copied out of `text`. The prefix and suffix are ASCII. Fails as the host's copy of `text`.
Result<core::String> bounded_description(napi_env env, std::string_view prefix, napi_value text,
                                         std::string_view suffix) {
  std::size_t text_units = 0;
  if (const napi_status status = host::napi_get_value_string_utf16(env, text, nullptr, 0, &text_units);
      status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  // One unit more than is kept shows whether the last kept one begins a pair.
  char16_t units[kDescriptionLimit + 2];
  std::size_t count = 0;
  for (const char c : prefix) units[count++] = static_cast<char16_t>(c);
  std::size_t copied = 0;
  if (const napi_status status =
          host::napi_get_value_string_utf16(env, text, units + count, sizeof units / sizeof *units - count, &copied);
      status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  count += copied;
  for (std::size_t i = 0; i < suffix.size() && count < kDescriptionLimit + 1; ++i) {
    units[count++] = static_cast<char16_t>(suffix[i]);
  }
  const bool cut = prefix.size() + text_units + suffix.size() > kDescriptionLimit;
  std::size_t kept = cut ? kDescriptionLimit : count;
  if (cut && (units[kept - 1] & 0xFC00) == 0xD800 && (units[kept] & 0xFC00) == 0xDC00) --kept;
  char bytes[3 * (kDescriptionLimit + 2) + 2];
  core::String description(bytes, core::utf16_to_utf8(units, kept, bytes));
  if (cut) description += kEllipsis;
  return description;
}

napi_value compile_describe_function(napi_env env) { return compile_script(env, scripts::describe_value); }

// "Object " and what the global JSON.stringify makes of the value, cut as every description.
// The serialisation goes through the describe script, which stops it once its text is longer
// than a description can show.
Result<core::String> describe_object(napi_env env, napi_value value) {
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_value stringify = nullptr;
  napi_value receiver = nullptr;
  napi_status status = host::napi_get_global(env, &global);
  if (status == napi_ok) status = host::napi_get_named_property(env, global, "JSON", &json);
  if (status == napi_ok) status = host::napi_get_named_property(env, json, "stringify", &stringify);
  if (status == napi_ok) status = host::napi_get_undefined(env, &receiver);
  if (status != napi_ok) {
    // A getter on the global object may have thrown.
    if (status == napi_pending_exception) return capture_exception(env, status);
    return ModuleError::from_status(status, "");
  }

  static constexpr std::string_view kPrefix = "Object ";
  napi_value describe = kept_script(env, this_thread().scripts.describe_value, compile_describe_function);
  if (describe == nullptr) return ModuleError(kGenericFailure, core::String(kDescribeScriptFailure));
  napi_value arguments[3] = {stringify, value, nullptr};
  napi_value json_text = nullptr;
  status = host::napi_create_uint32(env, static_cast<std::uint32_t>(kDescriptionLimit - kPrefix.size()), &arguments[2]);
  if (status == napi_ok) status = host::napi_call_function(env, receiver, describe, 3, arguments, &json_text);
  if (status != napi_ok) return capture_exception(env, status);
  // stringify answers undefined for some objects (a toJSON that returns nothing); its string
  // form then stands in the description.
  napi_value text = nullptr;
  if (status = host::napi_coerce_to_string(env, json_text, &text); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  return bounded_description(env, kPrefix, text, "");
}

// "function NAME(..) ", with "anonymous" for an empty name.
Result<core::String> describe_function(napi_env env, napi_value value) {
  napi_value name = nullptr;
  if (const napi_status status = host::napi_get_named_property(env, value, "name", &name); status != napi_ok) {
    return ModuleError::from_status(status, "Get function name failed");
  }
  // A name that is not a string is not described: its own description could lead back here.
  std::size_t length = 0;
  if (const napi_status status = host::napi_get_value_string_utf16(env, name, nullptr, 0, &length); status != napi_ok) {
    return ModuleError::from_status(status, "Get function name failed");
  }
  if (length == 0) return core::String("function anonymous(..) ");
  return bounded_description(env, "function ", name, "(..) ");
}

Result<core::String> describe_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (const napi_status status = host::napi_typeof(env, value, &type); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  switch (type) {
    case napi_boolean:
    case napi_number: {
      Result<core::String> text = coerced_text(env, value);
      if (!text.ok()) return std::move(text.error());
      core::String description(type_name(type));
      description += ' ';
      description += text.value();
      return description;
    }
    case napi_object:
      return describe_object(env, value);
    case napi_function:
      return describe_function(env, value);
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
