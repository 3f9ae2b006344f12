// The Message class: the single-block record behind each instance, the four prototype
// accessors, the conversion of an entry into an instance, and the finaliser.
#include "napi/message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "napi/convert.h"
#include "napi/host.h"
#include "napi/script_function.h"
#include "util/address_map.h"
#include "util/unescape.h"

namespace korvath::napi {

namespace {

constexpr char kClassName[] = "Message";
constexpr std::size_t kClassNameLength = sizeof(kClassName) - 1;

constexpr std::string_view kCallInfoFailure = "Failed to initialize napi function call.";
constexpr std::string_view kUnwrapFailure = "Failed to unwrap exclusive reference of `Message` type from napi value";
constexpr std::string_view kTextToJsFailure = "Failed to convert native UTF-8 string into a JavaScript string";
constexpr std::string_view kNumberToJsFailure = "Failed to convert native unsigned 32-bit integer into a JavaScript number";
constexpr std::string_view kUndefinedFailure = "Failed to create napi undefined value";

// How a text is handed to the host, decided on the first read. Pure ASCII goes through the
// Latin-1 call, which copies the bytes as they are; other valid UTF-8 is decoded here into
// UTF-16, which the host copies, since the host's own UTF-8 decoder takes two slow passes;
// anything else (never made by the module, but kept safe) goes to the host's UTF-8 call.
enum class TextForm : std::uint8_t { undecided, ascii, utf16, utf8 };

// One text of a record. It starts out inside the record's block; a setter puts its
// replacement in a block of its own. Sixteen bytes, since every entry has two.
struct RecordText {
  const char* bytes;
  std::uint32_t size;
  bool own_block;
  TextForm form;
};
static_assert(sizeof(RecordText) == 16);

// A text's length as a record keeps it. No JavaScript string reaches 2^32 - 1 bytes, so only
// a file could hold a longer key or value; it is kept at that length, which the host refuses
// to make a string of just as it would refuse the whole.
constexpr std::uint32_t record_size(std::size_t size) noexcept {
  return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

}  // namespace

// The native state of one instance. The key's and the value's bytes follow the header in
// the same allocation, so a conversion allocates once for the record.
struct MessageRecord {
  RecordText key;
  RecordText value;
  std::uint32_t line;
  std::uint32_t col;

  char* trailing_bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(MessageRecord) == 40);

namespace {

// A record with room for `key` and `value_room` bytes of value; the key is copied, the value's
// bytes are the caller's to write (its size starts out as the whole room).
MessageRecord* allocate_record(std::string_view key, std::size_t value_room, std::uint32_t line, std::uint32_t col) {
  auto* record = static_cast<MessageRecord*>(util::allocate_bytes(sizeof(MessageRecord) + key.size() + value_room));
  char* key_bytes = record->trailing_bytes();
  if (!key.empty()) std::memcpy(key_bytes, key.data(), key.size());
  record->key = RecordText{key_bytes, record_size(key.size()), false, TextForm::undecided};
  record->value = RecordText{key_bytes + key.size(), record_size(value_room), false, TextForm::undecided};
  record->line = line;
  record->col = col;
  return record;
}

MessageRecord* create_record(std::string_view key, std::string_view value, std::uint32_t line, std::uint32_t col) {
  MessageRecord* record = allocate_record(key, value.size(), line, col);
  if (!value.empty()) std::memcpy(const_cast<char*>(record->value.bytes), value.data(), value.size());
  return record;
}

void release_text(RecordText& text) noexcept {
  if (text.own_block) util::free_bytes(const_cast<char*>(text.bytes));
  text = RecordText{nullptr, 0, false, TextForm::undecided};
}

void destroy_record(MessageRecord* record) noexcept {
  release_text(record->key);
  release_text(record->value);
  util::free_bytes(record);
}

void replace_text(RecordText& text, std::string_view bytes) {
  auto* block = static_cast<char*>(util::allocate_bytes(bytes.size()));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  release_text(text);
  text = RecordText{block, record_size(bytes.size()), true, TextForm::undecided};
}

bool is_ascii(const char* bytes, std::size_t size) noexcept {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
  }
  for (; i < size; ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ULL) == 0;
}

// util::String has no std::hash of its own (its allocator is not the standard one).
struct TextHash {
  std::size_t operator()(const util::String& text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using ConstructorMap = util::HashMap<util::String, napi_ref, TextHash>;

}  // namespace

// A batch of records that store_queued hands to the native callback of the instance script,
// which wraps them on the objects that the script made.
struct PendingBatch {
  MessageRecord* const* records;
  std::size_t count;
  bool taken = false;     // the callback ran
  std::size_t wrapped = 0;
  std::optional<ModuleError> failure;
};

// The per-thread state of the class. Every callback of an environment runs on its thread,
// the finaliser included, so none of it needs a lock.
struct MessageThreadState {
  // The constructor of each class that a module entry defined on this thread (count 1).
  ConstructorMap class_constructors;
  // Every record wrapped on a live instance, with the reference napi_wrap gave for it. The
  // accessors accept only these addresses, so an object that other native code wrapped is
  // never read as a record. Flat, so that an insert, a lookup or an erase is one probe with no
  // allocation, even with hundreds of thousands of instances alive.
  util::AddressMap<napi_ref> wrapped_records;
  // True only while message_to_js has the host construct an instance.
  bool in_native_construction = false;
  // The batch of the store_queued call under way, until its callback takes it.
  PendingBatch* pending_batch = nullptr;
  // How many module entries have run on this thread.
  std::uint64_t module_entries = 0;
};

namespace {

thread_local MessageThreadState thread_state;

napi_value raise(napi_env env, ModuleError error) noexcept {
  throw_module_error(env, std::move(error));
  return nullptr;
}

// The record wrapped on `self`, if it is one of this thread's Message records.
Result<MessageRecord*> unwrap_record(napi_env env, napi_value self) {
  void* address = nullptr;
  if (const napi_status status = host::napi_unwrap(env, self, &address); status != napi_ok) {
    return ModuleError::from_status(status, kUnwrapFailure);
  }
  // An address of a foreign wrap fails like an object without one (the host says invalid_arg).
  if (address == nullptr || !thread_state.wrapped_records.contains(address)) {
    return ModuleError::from_status(napi_invalid_arg, kUnwrapFailure);
  }
  return static_cast<MessageRecord*>(address);
}

constexpr std::size_t kInvalidUtf8 = ~std::size_t{0};

// The UTF-16 units of `in` into `out` (room for one unit per byte), or kInvalidUtf8 if it is
// not well-formed UTF-8 (overlong forms, surrogates, beyond U+10FFFF or cut short).
std::size_t utf8_to_utf16(const unsigned char* in, std::size_t size, char16_t* out) noexcept {
  char16_t* o = out;
  std::size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // ASCII 16 bytes at a time, widened with zeros.
    while (i + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(bytes) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
      i += 16;
      o += 16;
    }
    if (i == size) break;
#endif
    const std::uint32_t lead = in[i];
    const auto continuation = [&](std::size_t k, std::uint32_t low, std::uint32_t high) {
      return i + k < size && in[i + k] >= low && in[i + k] <= high;
    };
    if (lead < 0x80) {
      *o++ = static_cast<char16_t>(lead);
      i += 1;
    } else if (lead < 0xC2) {
      return kInvalidUtf8;
    } else if (lead < 0xE0) {
      if (!continuation(1, 0x80, 0xBF)) return kInvalidUtf8;
      *o++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
    } else if (lead < 0xF0) {
      const std::uint32_t low = lead == 0xE0 ? 0xA0 : 0x80;
      const std::uint32_t high = lead == 0xED ? 0x9F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF)) return kInvalidUtf8;
      *o++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
      i += 3;
    } else if (lead < 0xF5) {
      const std::uint32_t low = lead == 0xF0 ? 0x90 : 0x80;
      const std::uint32_t high = lead == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF) || !continuation(3, 0x80, 0xBF)) {
        return kInvalidUtf8;
      }
      const std::uint32_t code = ((lead & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) |
                                 (in[i + 3] & 0x3F);
      *o++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      i += 4;
    } else {
      return kInvalidUtf8;
    }
  }
  return static_cast<std::size_t>(o - out);
}

// A text that is neither ASCII nor known to be otherwise, decoded to UTF-16 and handed over;
// answers false, having made nothing, if it is not well-formed.
bool utf16_text_to_js(napi_env env, const RecordText& text, napi_value* result, napi_status* status) {
  constexpr std::size_t kStackUnits = 512;
  char16_t on_stack[kStackUnits];
  char16_t* units = text.size <= kStackUnits
                        ? on_stack
                        : static_cast<char16_t*>(util::allocate_bytes(text.size * sizeof(char16_t)));
  const std::size_t count = utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.bytes), text.size, units);
  if (count != kInvalidUtf8) *status = host::napi_create_string_utf16(env, units, count, result);
  if (units != on_stack) util::free_bytes(units);
  return count != kInvalidUtf8;
}

napi_status text_to_js(napi_env env, RecordText& text, napi_value* result) {
  if (text.form == TextForm::undecided) text.form = is_ascii(text.bytes, text.size) ? TextForm::ascii : TextForm::utf16;
  if (text.form == TextForm::ascii) return host::napi_create_string_latin1(env, text.bytes, text.size, result);
  if (text.form == TextForm::utf16) {
    napi_status status = napi_ok;
    if (utf16_text_to_js(env, text, result, &status)) return status;
    text.form = TextForm::utf8;
  }
  return host::napi_create_string_utf8(env, text.bytes, text.size, result);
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
  if constexpr (F == Field::key) {
    status = text_to_js(env, record.key, &result);
  } else if constexpr (F == Field::value) {
    status = text_to_js(env, record.value, &result);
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
  if (const napi_status status = host::napi_get_cb_info(env, info, &argc, argv, &self, nullptr);
      status != napi_ok) {
    return raise(env, ModuleError::from_status(status, kCallInfoFailure));
  }
  if (argc == 0) return raise(env, ModuleError(napi_invalid_arg, util::String("1 arguments required by received 0.")));
  Result<MessageRecord*> unwrapped = unwrap_record(env, self);
  if (!unwrapped.ok()) return raise(env, std::move(unwrapped.error()));
  MessageRecord& record = *unwrapped.value();

  // Convert first and store only on success, so a failed assignment leaves the record as it was.
  if constexpr (F == Field::key || F == Field::value) {
    Result<util::String> text = string_from_js_value(env, argv[0]);
    if (!text.ok()) return raise(env, std::move(text.error()));
    replace_text(F == Field::key ? record.key : record.value, text.value());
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

napi_value default_class_constructor(napi_env env, napi_callback_info) noexcept {
  // When message_to_js constructs, returning no value makes the host yield the fresh object.
  if (!thread_state.in_native_construction) {
    (void)host::napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  }
  return nullptr;
}

void finalize_message(napi_env env, void* data, void*) noexcept {
  auto* record = static_cast<MessageRecord*>(data);
  if (const std::optional<napi_ref> reference = thread_state.wrapped_records.erase(record)) {
    (void)host::napi_delete_reference(env, *reference);
  }
  destroy_record(record);
}

ModuleError conversion_failure(napi_status status, std::string_view wording) {
  util::String reason(wording);
  reason += kMessageTypePath;
  reason += '`';
  return ModuleError(map_status(status), std::move(reason));
}

}  // namespace

void register_message_class(napi_env env, napi_value exports) noexcept {
  constexpr auto attributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor properties[] = {
      {"key", nullptr, nullptr, get_field<Field::key>, set_field<Field::key>, nullptr, attributes, nullptr},
      {"value", nullptr, nullptr, get_field<Field::value>, set_field<Field::value>, nullptr, attributes, nullptr},
      {"line", nullptr, nullptr, get_field<Field::line>, set_field<Field::line>, nullptr, attributes, nullptr},
      {"col", nullptr, nullptr, get_field<Field::col>, set_field<Field::col>, nullptr, attributes, nullptr},
  };
  constexpr std::string_view kRegisterFailure = "Failed to register class `Message`";

  napi_value constructor = nullptr;
  if (const napi_status status =
          host::napi_define_class(env, kClassName, kClassNameLength, default_class_constructor, nullptr,
                                  sizeof(properties) / sizeof(properties[0]), properties, &constructor);
      status != napi_ok) {
    throw_module_error(env, ModuleError::from_status(status, kRegisterFailure));
  }
  // Carries on with whatever the host gave: a missing class then fails each conversion.
  napi_ref reference = nullptr;
  (void)host::napi_create_reference(env, constructor, 1, &reference);
  ConstructorMap constructors;
  constructors.insert_or_assign(util::String(kClassName), reference);

  if (const napi_status status = host::napi_set_named_property(env, exports, kClassName, constructor);
      status != napi_ok) {
    throw_module_error(env, ModuleError::from_status(status, kRegisterFailure));
  }
  thread_state.class_constructors = std::move(constructors);
  ++thread_state.module_entries;
}

// The thread's state is fetched once for the call: each access to a thread-local of a loaded
// module is a call into the dynamic linker, which the compiler repeats after every host call.
MessageMaker::MessageMaker(napi_env env) noexcept : env_(env), state_(&thread_state) {}

MessageMaker::~MessageMaker() { release_queued(); }

void MessageMaker::release_queued() noexcept {
  for (std::size_t i = made_; i < queued_; ++i) destroy_record(records_[i]);
  made_ = queued_ = 0;
}

Result<napi_value> MessageMaker::make(std::string_view key, std::string_view value, std::uint32_t line,
                                      std::uint32_t col) {
  return wrap_new_instance(create_record(key, value, line, col));
}

bool MessageMaker::queue(std::string_view key, std::string_view raw_value, bool has_backslash, std::uint32_t line,
                         std::uint32_t col) {
  MessageRecord* record = allocate_record(key, raw_value.size(), line, col);
  char* value = const_cast<char*>(record->value.bytes);
  if (!has_backslash) {
    if (!raw_value.empty()) std::memcpy(value, raw_value.data(), raw_value.size());
  } else {
    const std::optional<std::size_t> decoded = util::unescape_into(raw_value, value);
    if (!decoded) {
      destroy_record(record);
      return false;
    }
    record->value.size = record_size(*decoded);
  }
  records_[queued_++] = record;
  return true;
}

Result<napi_value> MessageMaker::make_next_queued() {
  MessageRecord* record = records_[made_++];
  if (made_ == queued_) made_ = queued_ = 0;
  return wrap_new_instance(record);
}

namespace {

// The native half of the instance script: wraps the batch's records on the objects it is
// called with, in order, and answers how many it wrapped. Called by anything but the script
// while its batch waits, it finds no batch and wraps nothing.
napi_value take_batch(napi_env env, napi_callback_info info) noexcept {
  PendingBatch* batch = std::exchange(thread_state.pending_batch, nullptr);
  if (batch == nullptr) return nullptr;
  batch->taken = true;
  std::size_t argc = MessageMaker::kBatch;
  napi_value objects[MessageMaker::kBatch];
  if (const napi_status status = host::napi_get_cb_info(env, info, &argc, objects, nullptr, nullptr);
      status != napi_ok) {
    batch->failure = ModuleError::from_status(status, kCallInfoFailure);
    return nullptr;
  }
  const std::size_t count = argc < batch->count ? argc : batch->count;
  for (; batch->wrapped < count; ++batch->wrapped) {
    MessageRecord* record = batch->records[batch->wrapped];
    napi_ref reference = nullptr;
    if (const napi_status status =
            host::napi_wrap(env, objects[batch->wrapped], record, finalize_message, nullptr, &reference);
        status != napi_ok) {
      batch->failure = conversion_failure(status, "Failed to wrap native object of class `");
      return nullptr;
    }
    if (const std::optional<napi_ref> replaced = thread_state.wrapped_records.insert_or_assign(record, reference)) {
      (void)host::napi_delete_reference(env, *replaced);
    }
  }
  napi_value wrapped = nullptr;
  if (const napi_status status = host::napi_create_uint32(env, static_cast<std::uint32_t>(batch->wrapped), &wrapped);
      status != napi_ok) {
    batch->failure = ModuleError::from_status(status, kNumberToJsFailure);
    return nullptr;
  }
  return wrapped;
}

// The instance script. Objects come from a plain function whose prototype is the class's, so
// that each is allocated inline. The function adds a property and deletes it again at once
// (keyed by a symbol of the script's own, which no prototype can have a setter for): the
// engine then sizes its objects with one field of room, which the wrap's own property takes,
// instead of giving every object a separate property block (32 bytes less each, and one
// allocation). The objects are put in an array literal's slots, which are its own,
// so that no indexed property of Array.prototype sees them before they are wrapped; and the
// callback is reached through Reflect.apply as it was when the script was compiled. The
// stores into the result array are ordinary (sloppy) assignments, as napi_set_element makes.
napi_value compile_instance_script(napi_env env) {
  util::String source(
      "(function (take) {\n"
      "  const apply = Reflect.apply;\n"
      "  const room = Symbol();\n"
      "  function Instance() { this[room] = undefined; delete this[room]; }\n"
      "  return function (array, start, constructor, count) {\n"
      "    const prototype = constructor.prototype;\n"
      "    if (Instance.prototype !== prototype) Instance.prototype = prototype;\n"
      "    const made = [null");
  for (std::size_t i = 1; i < MessageMaker::kBatch; ++i) source += ", null";
  source +=
      "];\n"
      "    for (let i = 0; i < count; i++) made[i] = new Instance();\n"
      "    const wrapped = apply(take, undefined, made);\n"
      "    for (let i = 0; i < wrapped; i++) array[start + i] = made[i];\n"
      "  };\n"
      "})";
  napi_value script = nullptr;
  napi_value factory = nullptr;
  napi_value take = nullptr;
  napi_value receiver = nullptr;
  napi_value function = nullptr;
  if (host::napi_create_string_utf8(env, source.data(), source.size(), &script) != napi_ok ||
      host::napi_run_script(env, script, &factory) != napi_ok ||
      host::napi_create_function(env, "take", 4, take_batch, nullptr, &take) != napi_ok ||
      host::napi_get_undefined(env, &receiver) != napi_ok ||
      host::napi_call_function(env, receiver, factory, 1, &take, &function) != napi_ok) {
    return nullptr;
  }
  return function;
}

thread_local ScriptFunctionCache thread_instance_script;

}  // namespace

Result<std::size_t> MessageMaker::store_queued(napi_value array, std::uint32_t start) {
  const std::size_t count = queued();
  if (count == 0 || made_ != 0) return std::size_t{0};
  Result<napi_value> constructor = this->constructor();
  if (!constructor.ok()) {
    release_queued();
    return std::move(constructor.error());
  }
  napi_value script = cached_script_function(env_, thread_instance_script, compile_instance_script);
  napi_value arguments[4] = {array, nullptr, constructor.value(), nullptr};
  if (script == nullptr || host::napi_create_uint32(env_, start, &arguments[1]) != napi_ok ||
      host::napi_create_uint32(env_, static_cast<std::uint32_t>(count), &arguments[3]) != napi_ok) {
    return std::size_t{0};
  }

  PendingBatch batch{records_, count, false, 0, std::nullopt};
  PendingBatch* const outer = std::exchange(state_->pending_batch, &batch);
  napi_value ignored = nullptr;
  const napi_status status = host::napi_call_function(env_, array, script, 4, arguments, &ignored);
  state_->pending_batch = outer;

  // The wrapped records are their instances' now; the rest stay queued, or go with a failure.
  made_ = batch.wrapped;
  if (made_ == queued_) made_ = queued_ = 0;
  if (batch.failure) {
    release_queued();
    return std::move(*batch.failure);
  }
  if (status != napi_ok && (batch.taken || status == napi_pending_exception)) {
    // The script threw (a setter of the array's prototypes, say): that exception is what the
    // caller sees.
    release_queued();
    return ModuleError::from_status(status, "");
  }
  return batch.wrapped;
}

Result<napi_value> MessageMaker::constructor() {
  if (constructor_ != nullptr) return constructor_;
  // Looked up on the first entry of the call, and again after a failure: an empty catalogue
  // never asks for the class.
  const auto found = state_->class_constructors.find(util::String(kClassName));
  if (found == state_->class_constructors.end()) {
    return ModuleError(napi_invalid_arg,
                       util::String("Constructor of class `Message` not found while converting a native value into "
                                    "a JavaScript value"));
  }
  if (const napi_status status = host::napi_get_reference_value(env_, found->second, &constructor_);
      status != napi_ok) {
    constructor_ = nullptr;
    return conversion_failure(status, "Failed to get constructor reference of class `");
  }
  return constructor_;
}

Result<napi_value> MessageMaker::wrap_new_instance(MessageRecord* record) {
  MessageThreadState& state = *state_;
  Result<napi_value> constructor = this->constructor();
  if (!constructor.ok()) {
    destroy_record(record);
    return std::move(constructor.error());
  }

  napi_value instance = nullptr;
  state.in_native_construction = true;
  const napi_status constructed = host::napi_new_instance(env_, constructor.value(), 0, nullptr, &instance);
  state.in_native_construction = false;
  if (constructed != napi_ok) {
    destroy_record(record);
    return conversion_failure(constructed, "Failed to construct class `");
  }

  napi_ref wrap_reference = nullptr;
  if (const napi_status status = host::napi_wrap(env_, instance, record, finalize_message, nullptr, &wrap_reference);
      status != napi_ok) {
    destroy_record(record);
    return conversion_failure(status, "Failed to wrap native object of class `");
  }

  if (const std::optional<napi_ref> replaced = state.wrapped_records.insert_or_assign(record, wrap_reference)) {
    (void)host::napi_delete_reference(env_, *replaced);
  }
  return instance;
}

Result<napi_value> message_to_js(napi_env env, std::string_view key, std::string_view value, std::uint32_t line,
                                 std::uint32_t col) {
  return MessageMaker(env).make(key, value, line, col);
}

std::uint64_t module_entries_on_thread() noexcept { return thread_state.module_entries; }

Result<napi_value> message_to_js(napi_env env, Message record) {
  return message_to_js(env, record.key, record.value, record.line, record.col);
}

}  // namespace korvath::napi
