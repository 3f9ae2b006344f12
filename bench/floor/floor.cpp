// The Node-API floor: what one wrapped instance per entry costs when the host constructs each
// one, the plain way of Node-API (korvath makes its instances a batch at a time in script and
// so runs below it). `build(n)` makes an array (length preset to 1024, as the module does) holding n
// instances of a class with four accessors; per entry it only constructs, wraps (keeping the
// wrap's reference, deleted by the finaliser) and stores. It reads no text and copies nothing.
// The getters cost what any accessor must: callback info, unwrap, one value made.

#include <node_api.h>

#include <cstdint>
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

napi_ref constructor_reference = nullptr;

napi_value construct(napi_env, napi_callback_info) { return nullptr; }

FloorRecord* record_of(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  std::size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr) != napi_ok) return nullptr;
  void* record = nullptr;
  if (napi_unwrap(env, self, &record) != napi_ok) return nullptr;
  return static_cast<FloorRecord*>(record);
}

napi_value get_text(napi_env env, napi_callback_info info) {
  if (record_of(env, info) == nullptr) return nullptr;
  napi_value result = nullptr;
  napi_create_string_utf8(env, kFixedText, kFixedTextLength, &result);
  return result;
}

napi_value get_line(napi_env env, napi_callback_info info) {
  FloorRecord* record = record_of(env, info);
  if (record == nullptr) return nullptr;
  napi_value result = nullptr;
  napi_create_uint32(env, record->line, &result);
  return result;
}

napi_value get_col(napi_env env, napi_callback_info info) {
  FloorRecord* record = record_of(env, info);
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

napi_value fail(napi_env env, const char* what) {
  napi_throw_error(env, nullptr, what);
  return nullptr;
}

napi_value build(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return fail(env, "cb_info");
  std::uint32_t count = 0;
  if (argc < 1 || napi_get_value_uint32(env, argv[0], &count) != napi_ok) return fail(env, "build(count)");
  napi_value constructor = nullptr;
  if (napi_get_reference_value(env, constructor_reference, &constructor) != napi_ok) return fail(env, "constructor");
  napi_value array = nullptr;
  if (napi_create_array_with_length(env, 1024, &array) != napi_ok) return fail(env, "array");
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

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  const napi_property_attributes attributes = static_cast<napi_property_attributes>(7);
  const napi_property_descriptor properties[] = {
      {"key", nullptr, nullptr, get_text, ignore_set, nullptr, attributes, nullptr},
      {"value", nullptr, nullptr, get_text, ignore_set, nullptr, attributes, nullptr},
      {"line", nullptr, nullptr, get_line, ignore_set, nullptr, attributes, nullptr},
      {"col", nullptr, nullptr, get_col, ignore_set, nullptr, attributes, nullptr},
  };
  napi_value constructor = nullptr;
  if (napi_define_class(env, "FloorMessage", NAPI_AUTO_LENGTH, construct, nullptr, 4, properties, &constructor) !=
      napi_ok)
    return fail(env, "define_class");
  napi_create_reference(env, constructor, 1, &constructor_reference);
  napi_value build_function = nullptr;
  if (napi_create_function(env, "build", NAPI_AUTO_LENGTH, build, nullptr, &build_function) != napi_ok)
    return fail(env, "create_function");
  napi_set_named_property(env, exports, "build", build_function);
  napi_set_named_property(env, exports, "FloorMessage", constructor);
  return exports;
}
