// Conversion of JavaScript values into native ones, and the description of a rejected value
// that the failure messages carry.
#include "napi/convert.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/utf16_to_utf8.h"
#include "napi/describe_value.js.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/thread_state.h"

namespace korvath::napi {

namespace {

constexpr std::string_view kStringTarget = " into native UTF-8 string";
constexpr std::string_view kU32Target = " into native unsigned 32-bit integer";

Result<core::String> describe_value(napi_env env, napi_value value);

// What became of a string's UTF-16 copy.
enum class Utf16Copy { copied, refused, out_of_memory };

ModuleError out_of_memory() { return ModuleError(kGenericFailure, core::String("out of memory")); }

// The host's UTF-16 copy runs at memory speed where its UTF-8 one decodes a two-byte string
// unit by unit; answers `refused`, having done nothing, when the host refuses the value. One
// block holds both forms: the units are copied into its upper part and encoded from there into
// its start. The encoder allows that with the units at an even offset of at least n + 3 bytes
// (see core/utf16_to_utf8.h: its 16-byte shuffled stores reach up to 4 bytes past 3 bytes per
// unit read, one more than n + 2 would allow). The block, offset + 2 * (n + 1) bytes, also
// holds the 3 * n + 2 bytes the encoder may store. Every byte of it is written (the units'
// part by the copy, and the encoded text is at least one byte per unit), so a large block is
// worth putting on huge pages. Its size follows from a string the caller chose, so a block
// that cannot be had is a failure of the call, not of the process.
Utf16Copy convert_through_utf16(napi_env env, napi_value value, TextBlock& text) {
  std::size_t units = 0;
  if (host::napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return Utf16Copy::refused;
  const std::size_t units_offset = (units + 4) & ~std::size_t{1};
  const std::size_t block_size = units_offset + (units + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(core::try_allocate_huge_page_block(block_size));
  if (block == nullptr) return Utf16Copy::out_of_memory;
  auto* wide = reinterpret_cast<char16_t*>(block + units_offset);
  std::size_t copied = 0;
  if (host::napi_get_value_string_utf16(env, value, wide, units + 1, &copied) != napi_ok) {
    core::free_huge_page_block(block, block_size);
    return Utf16Copy::refused;
  }
  text = TextBlock(block, core::utf16_to_utf8(wide, copied, block), block_size);
  return Utf16Copy::copied;
}

Result<core::String> convert_string_utf8(napi_env env, napi_value value);

Result<core::String> convert_string(napi_env env, napi_value value) {
  TextBlock block;
  // Whatever the UTF-16 copy refuses goes the way of the UTF-8 copy, so every failure reports
  // exactly what that copy says.
  switch (convert_through_utf16(env, value, block)) {
    case Utf16Copy::copied:
      return core::String(block.view());
    case Utf16Copy::out_of_memory:
      return out_of_memory();
    case Utf16Copy::refused:
      break;
  }
  return convert_string_utf8(env, value);
}

Result<core::String> convert_string_utf8(napi_env env, napi_value value) {
  core::String text;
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

// The host's string form of a primitive (booleans and numbers).
Result<core::String> coerced_text(napi_env env, napi_value value) {
  napi_value text = nullptr;
  if (const napi_status status = host::napi_coerce_to_string(env, value, &text); status != napi_ok) {
    return ModuleError::from_status(status, "");
  }
  return convert_string(env, text);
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
// than a description can show; without the script it runs whole.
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
  napi_value json_text = nullptr;
  if (napi_value describe = kept_script(env, this_thread().scripts.describe_value, compile_describe_function);
      describe != nullptr) {
    napi_value arguments[3] = {stringify, value, nullptr};
    status =
        host::napi_create_uint32(env, static_cast<std::uint32_t>(kDescriptionLimit - kPrefix.size()), &arguments[2]);
    if (status == napi_ok) status = host::napi_call_function(env, receiver, describe, 3, arguments, &json_text);
  } else {
    status = host::napi_call_function(env, receiver, stringify, 1, &value, &json_text);
  }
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
    case napi_undefined:
      return core::String("Undefined");
    case napi_null:
      return core::String("Null");
    case napi_boolean:
    case napi_number: {
      Result<core::String> text = coerced_text(env, value);
      if (!text.ok()) return std::move(text.error());
      core::String description(type == napi_boolean ? "Boolean " : "Number ");
      description += text.value();
      return description;
    }
    case napi_string:
      return core::String("String");
    case napi_symbol:
      return core::String("Symbol");
    case napi_object:
      return describe_object(env, value);
    case napi_function:
      return describe_function(env, value);
    case napi_external:
      return core::String("External");
    default:
      return core::String("Unknown");
  }
}

}  // namespace

Result<core::String> string_from_js_value(napi_env env, napi_value value) { return convert_string(env, value); }

Result<TextBlock> text_block_from_bytes(const void* bytes, std::size_t size) {
  if (size > kTextSizeLimit) {
    return ModuleError(kGenericFailure,
                       core::String("byte array is too large: catalogues are read up to 4 GiB - 1 byte "
                                    "(4294967295 bytes)"));
  }
  auto* block = static_cast<char*>(core::try_allocate_huge_page_block(size));
  if (block == nullptr) return out_of_memory();
  if (size != 0) std::memcpy(block, bytes, size);
  TextBlock text(block, size, size);
  // The copy is checked, not the caller's bytes: another thread may be writing to those.
  if (!simdjson::validate_utf8(block, size)) {
    return ModuleError(kGenericFailure, core::String("stream did not contain valid UTF-8"));
  }
  return text;
}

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

namespace {

// A string's UTF-8 form in a block of its own; with `bytes_too`, also a Uint8Array's bytes, copied.
Result<TextBlock> block_from_js_value(napi_env env, napi_value value, bool bytes_too) {
  TextBlock block;
  switch (convert_through_utf16(env, value, block)) {
    case Utf16Copy::copied:
      return block;
    case Utf16Copy::out_of_memory:
      return out_of_memory();
    case Utf16Copy::refused:
      break;
  }
  if (bytes_too) {
    if (const std::optional<ByteView> bytes = uint8_array_bytes(env, value)) {
      return text_block_from_bytes(bytes->data, bytes->size);
    }
  }
  Result<core::String> text = convert_string_utf8(env, value);
  if (!text.ok()) return std::move(text.error());
  return text_block_from_bytes(text.value().data(), text.value().size());
}

}  // namespace

Result<TextBlock> text_block_from_js_value(napi_env env, napi_value value) {
  return block_from_js_value(env, value, true);
}

Result<TextBlock> string_block_from_js_value(napi_env env, napi_value value) {
  return block_from_js_value(env, value, false);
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
