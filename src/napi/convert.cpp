// Conversion of JavaScript values into native ones, and the description of a rejected value
// that the failure messages carry.
#include "napi/convert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "napi/host.h"
#include "util/utf16_to_utf8.h"

namespace korvath::napi {

namespace {

constexpr std::string_view kStringTarget = " into native UTF-8 string";
constexpr std::string_view kU32Target = " into native unsigned 32-bit integer";

// What a failed string conversion says about the value: a full description, or (for a
// function's name, whose own description could lead back to the function) nothing more than
// that the name could not be had.
enum class OnFailure { describe, name_lookup };

Result<util::String> describe_value(napi_env env, napi_value value);

// The host's UTF-16 copy runs at memory speed where its UTF-8 one decodes a two-byte string
// unit by unit; answers false, having done nothing, when the host refuses the value. One block
// holds both forms: the units are copied into its upper part and encoded from there into its
// start. The encoder allows that with the units at an even offset of at least n + 3 bytes
// (see util/utf16_to_utf8.h: its 16-byte shuffled stores reach up to 4 bytes past 3 bytes per
// unit read, one more than n + 2 would allow). The block, offset + 2 * (n + 1) bytes, also
// holds the 3 * n + 2 bytes the encoder may store. Every byte of it is written (the units'
// part by the copy, and the encoded text is at least one byte per unit), so a large block is
// worth putting on huge pages.
bool convert_through_utf16(napi_env env, napi_value value, TextBlock& text) {
  std::size_t units = 0;
  if (host::napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return false;
  const std::size_t units_offset = (units + 4) & ~std::size_t{1};
  const std::size_t block_size = units_offset + (units + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(util::allocate_huge_page_block(block_size));
  auto* wide = reinterpret_cast<char16_t*>(block + units_offset);
  std::size_t copied = 0;
  if (host::napi_get_value_string_utf16(env, value, wide, units + 1, &copied) != napi_ok) {
    util::free_huge_page_block(block, block_size);
    return false;
  }
  text = TextBlock(block, util::utf16_to_utf8(wide, copied, block), block_size);
  return true;
}

Result<util::String> convert_string_utf8(napi_env env, napi_value value, OnFailure on_failure);

Result<util::String> convert_string(napi_env env, napi_value value, OnFailure on_failure) {
  TextBlock block;
  // Whatever the UTF-16 copy cannot do goes the way of the UTF-8 copy, so every failure
  // reports exactly what that copy says.
  if (convert_through_utf16(env, value, block)) return util::String(block.view());
  return convert_string_utf8(env, value, on_failure);
}

Result<util::String> convert_string_utf8(napi_env env, napi_value value, OnFailure on_failure) {
  util::String text;
  std::size_t length = 0;
  napi_status status = host::napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  std::string_view wording = "Failed to convert JavaScript value `";
  if (status == napi_ok) {
    // The host writes a terminator after the text, into the room std::string keeps for one.
    text.resize(length);
    std::size_t copied = 0;
    status = host::napi_get_value_string_utf8(env, value, text.data(), length + 1, &copied);
    if (status == napi_ok) {
      text.resize(copied);
      return text;
    }
    wording = "Failed to convert napi `";
  }

  if (on_failure == OnFailure::name_lookup) return ModuleError::from_status(status, "Get function name failed");
  napi_valuetype type = napi_undefined;
  if (const napi_status typed = host::napi_typeof(env, value, &type); typed != napi_ok) {
    return ModuleError::from_status(typed, "");
  }
  Result<util::String> description = describe_value(env, value);
  if (!description.ok()) return std::move(description.error());
  util::String reason(wording);
  reason += description.value();
  reason += '`';
  reason += kStringTarget;
  return ModuleError(map_status(status), std::move(reason));
}

// The host's string form of a primitive (booleans and numbers).
Result<util::String> coerced_text(napi_env env, napi_value value) {
  napi_value text = nullptr;
  if (const napi_status status = host::napi_coerce_to_string(env, value, &text); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  return convert_string(env, text, OnFailure::describe);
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
  return ModuleError(napi_pending_exception, util::String());
}

// "Object " and what the global JSON.stringify makes of the value.
Result<util::String> describe_object(napi_env env, napi_value value) {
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

  napi_value json_text = nullptr;
  status = host::napi_call_function(env, receiver, stringify, 1, &value, &json_text);
  if (status != napi_ok) return capture_exception(env, status);
  // stringify answers undefined for some objects (a toJSON that returns nothing); its string
  // form then stands in the description.
  napi_value text = nullptr;
  if (status = host::napi_coerce_to_string(env, json_text, &text); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  Result<util::String> converted = convert_string(env, text, OnFailure::describe);
  if (!converted.ok()) return std::move(converted.error());
  util::String description("Object ");
  description += converted.value();
  return description;
}

// "function NAME(..) ", with "anonymous" for an empty name.
Result<util::String> describe_function(napi_env env, napi_value value) {
  napi_value name = nullptr;
  if (const napi_status status = host::napi_get_named_property(env, value, "name", &name); status != napi_ok) {
    return ModuleError::from_status(status, "Get function name failed");
  }
  Result<util::String> converted = convert_string(env, name, OnFailure::name_lookup);
  if (!converted.ok()) return std::move(converted.error());
  util::String description("function ");
  description += converted.value().empty() ? std::string_view("anonymous") : std::string_view(converted.value());
  description += "(..) ";
  return description;
}

Result<util::String> describe_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (const napi_status status = host::napi_typeof(env, value, &type); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  switch (type) {
    case napi_undefined:
      return util::String("Undefined");
    case napi_null:
      return util::String("Null");
    case napi_boolean:
    case napi_number: {
      Result<util::String> text = coerced_text(env, value);
      if (!text.ok()) return std::move(text.error());
      util::String description(type == napi_boolean ? "Boolean " : "Number ");
      description += text.value();
      return description;
    }
    case napi_string:
      return util::String("String");
    case napi_symbol:
      return util::String("Symbol");
    case napi_object:
      return describe_object(env, value);
    case napi_function:
      return describe_function(env, value);
    case napi_external:
      return util::String("External");
    default:
      return util::String("Unknown");
  }
}

}  // namespace

Result<util::String> string_from_js_value(napi_env env, napi_value value) {
  return convert_string(env, value, OnFailure::describe);
}

Result<TextBlock> text_block_from_js_value(napi_env env, napi_value value) {
  TextBlock block;
  if (convert_through_utf16(env, value, block)) return block;
  Result<util::String> text = convert_string_utf8(env, value, OnFailure::describe);
  if (!text.ok()) return std::move(text.error());
  auto* bytes = static_cast<char*>(util::allocate_bytes(text.value().size()));
  if (!text.value().empty()) std::memcpy(bytes, text.value().data(), text.value().size());
  return TextBlock(bytes, text.value().size());
}

Result<std::uint32_t> u32_from_js_value(napi_env env, napi_value value) {
  std::uint32_t number = 0;
  const napi_status status = host::napi_get_value_uint32(env, value, &number);
  if (status == napi_ok) return number;
  napi_valuetype type = napi_undefined;
  if (const napi_status typed = host::napi_typeof(env, value, &type); typed != napi_ok) {
    return ModuleError::from_status(typed, "");
  }
  util::String reason("Failed to convert napi value ");
  reason += type_name(type);
  reason += kU32Target;
  return ModuleError(map_status(status), std::move(reason));
}

const char* type_name(napi_valuetype type) noexcept {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    default:
      return "Unknown";
  }
}

}  // namespace korvath::napi
