// Conversion of JavaScript values into native ones, and the description of a rejected value
// that the failure messages carry.
#include "napi/convert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "napi/host.h"

namespace korvath::napi {

namespace {

constexpr std::string_view kStringTarget = " into native UTF-8 string";
constexpr std::string_view kU32Target = " into native unsigned 32-bit integer";

// What a failed string conversion says about the value: a full description, or (for a
// function's name, whose own description could lead back to the function) nothing more than
// that the name could not be had.
enum class OnFailure { describe, name_lookup };

Result<util::String> describe_value(napi_env env, napi_value value);

// Leading ASCII units of `in` written as bytes, 16 at a time while all of them are ASCII;
// answers how many were written.
std::size_t copy_ascii_prefix(const char16_t* in, std::size_t size, char* out) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i above_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= size; i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    // One bit per unit, set for ASCII; the bytes of the units before the first other one are
    // kept even when the block as a whole is not ASCII.
    const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, above_ascii), _mm_setzero_si128()),
                                          _mm_cmpeq_epi16(_mm_and_si128(high, above_ascii), _mm_setzero_si128()));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
#else
  for (; i + 8 <= size; i += 8) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, in + i, 8);
    std::memcpy(&second, in + i + 4, 8);
    if (((first | second) & 0xFF80FF80FF80FF80ULL) != 0) break;
    for (std::size_t k = 0; k < 8; ++k) out[i + k] = static_cast<char>(in[i + k]);
  }
#endif
  return i;
}

// What the 8 units at `in` need: all of them three bytes (none ASCII, none below 0x800, none a
// surrogate), no surrogate among them, or surrogates.
enum class BlockKind { three_bytes, no_surrogate, surrogate };

BlockKind classify_block(const char16_t* in) noexcept {
#if defined(__SSE2__)
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i tops = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i surrogates = _mm_cmpeq_epi16(tops, _mm_set1_epi16(static_cast<short>(0xD800)));
  if (_mm_movemask_epi8(surrogates) != 0) return BlockKind::surrogate;
  const __m128i short_units = _mm_cmpeq_epi16(tops, _mm_setzero_si128());
  return _mm_movemask_epi8(short_units) == 0 ? BlockKind::three_bytes : BlockKind::no_surrogate;
#else
  bool surrogate = false;
  bool all_three = true;
  for (int k = 0; k < 8; ++k) {
    surrogate |= (in[k] & 0xF800) == 0xD800;
    all_three &= in[k] >= 0x800;
  }
  return surrogate ? BlockKind::surrogate : all_three ? BlockKind::three_bytes : BlockKind::no_surrogate;
#endif
}

#if defined(__SSE2__)
// 8 units of three bytes each as 24 bytes: the bytes of each unit formed in a 32-bit lane,
// two lanes joined into 6 bytes of a 64-bit lane, stored 8 bytes at a time 6 apart (each
// store's last two bytes are zero and overwritten by the next). Writes 26 bytes at `o`.
void put_three_byte_block(const char16_t* in, char* o) noexcept {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
  const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), _mm_set1_epi16(0x80));
  const __m128i last = _mm_or_si128(_mm_and_si128(units, low6), _mm_set1_epi16(0x80));
  const __m128i first_two = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
  const __m128i lanes[2] = {_mm_unpacklo_epi16(first_two, last), _mm_unpackhi_epi16(first_two, last)};
  const __m128i low_lane = _mm_set_epi32(0, -1, 0, -1);
  for (int half = 0; half < 2; ++half) {
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(lanes[half], low_lane), _mm_slli_epi64(_mm_srli_epi64(lanes[half], 32), 24));
    const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs));
    const auto second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
    std::memcpy(o + 12 * half, &first, 8);
    std::memcpy(o + 12 * half + 6, &second, 8);
  }
}
#endif

// Encodes one unit that is not a surrogate without a branch on its length: three bytes are
// always stored and the output advances by one, two or three, so that text mixing scripts
// does not mispredict. `o` needs room for three bytes.
char* put_bmp_unit(std::uint32_t unit, char* o) noexcept {
  const bool two = unit >= 0x80;
  const bool three = unit >= 0x800;
  const std::uint32_t lead = three ? (0xE0 | (unit >> 12)) : two ? (0xC0 | (unit >> 6)) : unit;
  const std::uint32_t middle = three ? (0x80 | ((unit >> 6) & 0x3F)) : (0x80 | (unit & 0x3F));
  o[0] = static_cast<char>(lead);
  o[1] = static_cast<char>(middle);
  o[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return o + 1 + two + three;
}

// One unit, a surrogate pair taken whole; answers the units consumed. A surrogate that is
// not part of a pair becomes U+FFFD, as the host's own UTF-8 copy writes it.
std::size_t put_unit(const char16_t* in, std::size_t left, char*& o) noexcept {
  const std::uint32_t unit = in[0];
  if ((unit & 0xF800) != 0xD800) {
    o = put_bmp_unit(unit, o);
    return 1;
  }
  if (unit < 0xDC00 && left > 1 && (in[1] & 0xFC00) == 0xDC00) {
    const std::uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (in[1] - 0xDC00u);
    o[0] = static_cast<char>(0xF0 | (code >> 18));
    o[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    o[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    o[3] = static_cast<char>(0x80 | (code & 0x3F));
    o += 4;
    return 2;
  }
  o[0] = static_cast<char>(0xEF);
  o[1] = static_cast<char>(0xBF);
  o[2] = static_cast<char>(0xBD);
  o += 3;
  return 1;
}

// The UTF-8 form of `in` into `out`, which has room for 3 bytes per unit and 2 more; answers
// the bytes written, exactly those of the host's UTF-8 copy. Before unit i is read, at most
// 3 * i bytes have been written, and no store reaches past 3 * i + 26.
std::size_t utf16_to_utf8(const char16_t* in, std::size_t size, char* out) noexcept {
  char* o = out;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t ascii = copy_ascii_prefix(in + i, size - i, o);
    i += ascii;
    o += ascii;
    const BlockKind kind = i + 8 <= size ? classify_block(in + i) : BlockKind::surrogate;
#if defined(__SSE2__)
    if (kind == BlockKind::three_bytes) {
      put_three_byte_block(in + i, o);
      o += 24;
      i += 8;
      continue;
    }
#endif
    if (kind != BlockKind::surrogate) {
      for (std::size_t k = 0; k < 8; ++k) o = put_bmp_unit(in[i + k], o);
      i += 8;
    } else {
      // Up to 8 units one by one; a pair that straddles the end is taken whole.
      for (const std::size_t stop = i + 8 < size ? i + 8 : size; i < stop;) i += put_unit(in + i, size - i, o);
    }
  }
  return static_cast<std::size_t>(o - out);
}

// The host's UTF-16 copy runs at memory speed where its UTF-8 one decodes a two-byte string
// unit by unit; answers false, having done nothing, when the host refuses the value. One block
// holds both forms: the units are copied into its upper part and encoded from there into its
// start. The encoding writes at most 3 bytes (plus a 26-byte block store) per unit read, so
// with the units placed at least n + 2 bytes in it never overwrites a unit it has yet to read.
bool convert_through_utf16(napi_env env, napi_value value, TextBlock& text) {
  std::size_t units = 0;
  if (host::napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return false;
  const std::size_t units_offset = (units + 3) & ~std::size_t{1};
  auto* block = static_cast<char*>(util::allocate_bytes(units_offset + (units + 1) * sizeof(char16_t)));
  auto* wide = reinterpret_cast<char16_t*>(block + units_offset);
  std::size_t copied = 0;
  if (host::napi_get_value_string_utf16(env, value, wide, units + 1, &copied) != napi_ok) {
    util::free_bytes(block);
    return false;
  }
  text = TextBlock(block, utf16_to_utf8(wide, copied, block));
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

Result<util::String> describe_js_value(napi_env env, napi_value value) { return describe_value(env, value); }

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
