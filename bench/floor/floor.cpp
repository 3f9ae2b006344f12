// The Node-API floors: what one native handle per instance costs when the host constructs each
// one, the plain way of Node-API (korvath makes its instances in script, all holding one block
// of the parse, and so runs below both). `build(n)` makes an array (length preset to 1024)
// holding n instances of a class with four accessors; per entry it only constructs, wraps
// (keeping the wrap's reference, deleted by the finaliser) and stores. `buildExternal(n)` does
// the same with no wrap: each instance gets an External of its own (with its own finaliser) as
// a property, which is what the mechanism costs where a handle per entry stands for a wrap.
// Neither reads text nor copies any. The getters cost what any accessor must: callback info,
// the handle (unwrap, or the property and napi_get_value_external), one value made.

#include <node_api.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct FloorRecord {
  napi_ref wrap_reference;
  std::uint32_t line;
  std::uint32_t col;
};

// As long as an average catalogue key; ASCII, like most of them.
constexpr char kFixedText[] = "settings.notifications.sound_0123";
constexpr std::size_t kFixedTextLength = sizeof(kFixedText) - 1;

// Per environment (the main thread and each worker load their own), as instance data.
struct Classes {
  napi_ref wrapped = nullptr;
  napi_ref external = nullptr;
};

Classes& classes_of(napi_env env) {
  void* data = nullptr;
  napi_get_instance_data(env, &data);
  return *static_cast<Classes*>(data);
}

napi_value construct(napi_env, napi_callback_info) { return nullptr; }

FloorRecord* record_of(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  std::size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr) != napi_ok) return nullptr;
  void* record = nullptr;
  if (napi_unwrap(env, self, &record) != napi_ok) return nullptr;
  return static_cast<FloorRecord*>(record);
}

FloorRecord* external_record_of(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  std::size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr) != napi_ok) return nullptr;
  napi_value handle = nullptr;
  if (napi_get_named_property(env, self, "handle", &handle) != napi_ok) return nullptr;
  void* record = nullptr;
  if (napi_get_value_external(env, handle, &record) != napi_ok) return nullptr;
  return static_cast<FloorRecord*>(record);
}

template <FloorRecord* (*RecordOf)(napi_env, napi_callback_info)>
napi_value get_text(napi_env env, napi_callback_info info) {
  if (RecordOf(env, info) == nullptr) return nullptr;
  napi_value result = nullptr;
  napi_create_string_utf8(env, kFixedText, kFixedTextLength, &result);
  return result;
}

template <FloorRecord* (*RecordOf)(napi_env, napi_callback_info)>
napi_value get_line(napi_env env, napi_callback_info info) {
  FloorRecord* record = RecordOf(env, info);
  if (record == nullptr) return nullptr;
  napi_value result = nullptr;
  napi_create_uint32(env, record->line, &result);
  return result;
}

template <FloorRecord* (*RecordOf)(napi_env, napi_callback_info)>
napi_value get_col(napi_env env, napi_callback_info info) {
  FloorRecord* record = RecordOf(env, info);
  if (record == nullptr) return nullptr;
  napi_value result = nullptr;
  napi_create_uint32(env, record->col, &result);
  return result;
}

napi_value ignore_set(napi_env env, napi_callback_info) {
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  return undefined;
}

void finalize_record(napi_env env, void* data, void*) {
  auto* record = static_cast<FloorRecord*>(data);
  napi_delete_reference(env, record->wrap_reference);
  std::free(record);
}

void finalize_external_record(napi_env, void* data, void*) { std::free(data); }

// Throws `what` with the host's last error, unless an exception is pending already (which then
// is what the caller sees).
napi_value fail(napi_env env, const char* what) {
  const napi_extended_error_info* info = nullptr;
  char message[256];
  napi_get_last_error_info(env, &info);
  std::snprintf(message, sizeof message, "%s: status %d (%s)", what, info ? static_cast<int>(info->error_code) : -1,
                info && info->error_message ? info->error_message : "");
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, nullptr, message);
  return nullptr;
}

// What both builders start with: the count asked for, the class's constructor and the array.
bool start_build(napi_env env, napi_callback_info info, napi_ref class_reference, std::uint32_t* count,
                 napi_value* constructor, napi_value* array) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return fail(env, "cb_info"), false;
  if (argc < 1 || napi_get_value_uint32(env, argv[0], count) != napi_ok) return fail(env, "build(count)"), false;
  if (napi_get_reference_value(env, class_reference, constructor) != napi_ok) return fail(env, "constructor"), false;
  if (napi_create_array_with_length(env, 1024, array) != napi_ok) return fail(env, "array"), false;
  return true;
}

napi_value build(napi_env env, napi_callback_info info) {
  std::uint32_t count = 0;
  napi_value constructor = nullptr;
  napi_value array = nullptr;
  if (!start_build(env, info, classes_of(env).wrapped, &count, &constructor, &array)) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    napi_value instance = nullptr;
    if (napi_new_instance(env, constructor, 0, nullptr, &instance) != napi_ok) return fail(env, "new_instance");
    auto* record = static_cast<FloorRecord*>(std::malloc(sizeof(FloorRecord)));
    record->line = i + 2;
    record->col = 8;
    if (napi_wrap(env, instance, record, finalize_record, nullptr, &record->wrap_reference) != napi_ok) {
      std::free(record);
      return fail(env, "wrap");
    }
    if (napi_set_element(env, array, i, instance) != napi_ok) return fail(env, "set_element");
  }
  return array;
}

napi_value build_external(napi_env env, napi_callback_info info) {
  std::uint32_t count = 0;
  napi_value constructor = nullptr;
  napi_value array = nullptr;
  if (!start_build(env, info, classes_of(env).external, &count, &constructor, &array)) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    napi_value instance = nullptr;
    if (napi_new_instance(env, constructor, 0, nullptr, &instance) != napi_ok) return fail(env, "new_instance");
    auto* record = static_cast<FloorRecord*>(std::malloc(sizeof(FloorRecord)));
    record->wrap_reference = nullptr;
    record->line = i + 2;
    record->col = 8;
    napi_value handle = nullptr;
    if (napi_create_external(env, record, finalize_external_record, nullptr, &handle) != napi_ok) {
      std::free(record);
      return fail(env, "external");
    }
    if (napi_set_named_property(env, instance, "handle", handle) != napi_ok) return fail(env, "set handle");
    if (napi_set_element(env, array, i, instance) != napi_ok) return fail(env, "set_element");
  }
  return array;
}

template <FloorRecord* (*RecordOf)(napi_env, napi_callback_info)>
napi_value define_floor_class(napi_env env, const char* name, napi_ref* reference) {
  const napi_property_attributes attributes = static_cast<napi_property_attributes>(7);
  const napi_property_descriptor properties[] = {
      {"key", nullptr, nullptr, get_text<RecordOf>, ignore_set, nullptr, attributes, nullptr},
      {"value", nullptr, nullptr, get_text<RecordOf>, ignore_set, nullptr, attributes, nullptr},
      {"line", nullptr, nullptr, get_line<RecordOf>, ignore_set, nullptr, attributes, nullptr},
      {"col", nullptr, nullptr, get_col<RecordOf>, ignore_set, nullptr, attributes, nullptr},
  };
  napi_value constructor = nullptr;
  if (napi_define_class(env, name, NAPI_AUTO_LENGTH, construct, nullptr, 4, properties, &constructor) != napi_ok)
    return nullptr;
  napi_create_reference(env, constructor, 1, reference);
  return constructor;
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  auto* classes = new Classes();
  napi_set_instance_data(
      env, classes, [](napi_env, void* data, void*) { delete static_cast<Classes*>(data); }, nullptr);
  napi_value wrapped = define_floor_class<record_of>(env, "FloorMessage", &classes->wrapped);
  napi_value external = define_floor_class<external_record_of>(env, "FloorExternalMessage", &classes->external);
  if (wrapped == nullptr || external == nullptr) return fail(env, "define_class");
  const struct {
    const char* name;
    napi_callback callback;
  } functions[] = {{"build", build}, {"buildExternal", build_external}};
  for (const auto& function : functions) {
    napi_value value = nullptr;
    if (napi_create_function(env, function.name, NAPI_AUTO_LENGTH, function.callback, nullptr, &value) != napi_ok)
      return fail(env, "create_function");
    napi_set_named_property(env, exports, function.name, value);
  }
  napi_set_named_property(env, exports, "FloorMessage", wrapped);
  napi_set_named_property(env, exports, "FloorExternalMessage", external);
  return exports;
}
