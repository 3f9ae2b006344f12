// The bodies of parseJson and parseJsonFile: argument, text, scanner walk, result array.
#include "napi/parse.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "napi/convert.h"
#include "napi/host.h"
#include "napi/message.h"
#include "napi/text_file.h"
#include "parser/message_scanner.h"
#include "util/unescape.h"

namespace korvath::napi {

namespace {

ModuleError set_element_failure(napi_status status, std::uint32_t index) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  util::String reason("Failed to set element with index `");
  reason.append(digits, end);
  reason += '`';
  return ModuleError(map_status(status), std::move(reason));
}

Result<napi_value> create_function(napi_env env, std::string_view name, napi_callback callback,
                                   std::string_view failure) {
  napi_value function = nullptr;
  if (const napi_status status = host::napi_create_function(env, name.data(), name.size(), callback, nullptr, &function);
      status != napi_ok) {
    return ModuleError::from_status(status, failure);
  }
  return function;
}

}  // namespace

Result<napi_value> read_call_args(napi_env env, napi_callback_info info) {
  napi_value args[1] = {nullptr};
  std::size_t count = 1;
  if (const napi_status status = host::napi_get_cb_info(env, info, &count, args, nullptr, nullptr);
      status != napi_ok) {
    return ModuleError::from_status(status, "Failed to initialize napi function call.");
  }
  return args[0];
}

Result<napi_value> build_message_array(napi_env env, util::String text) {
  parser::MessageScanner scanner(text);
  // Appending in order keeps the array dense (no holes) and its length the number of entries.
  napi_value array = nullptr;
  if (const napi_status status = host::napi_create_array(env, &array); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  MessageMaker maker(env);
  std::uint32_t index = 0;
  // The raw walk with the value decoded here is next_entry without its intermediate shared
  // texts: each key and value is copied once, straight into the instance's record.
  while (const std::optional<parser::RawEntry> entry = scanner.next_raw_entry()) {
    std::string_view value = entry->raw_value;
    std::optional<util::UnescapedText> decoded;
    if (entry->has_backslash) {
      decoded = util::unescape_value(entry->raw_value);
      if (!decoded) break;  // a malformed escape ends the walk, as in next_entry
      value = decoded->view();
    }
    Result<napi_value> instance = maker.make(entry->key, value, static_cast<std::uint32_t>(entry->line),
                                             static_cast<std::uint32_t>(entry->col));
    if (!instance.ok()) return std::move(instance.error());
    if (const napi_status status = host::napi_set_element(env, array, index, instance.value()); status != napi_ok) {
      return set_element_failure(status, index);
    }
    ++index;
  }
  return array;
}

napi_value parse_json(napi_env env, napi_callback_info info) {
  Result<napi_value> argument = read_call_args(env, info);
  if (!argument.ok()) {
    throw_module_error(env, std::move(argument.error()));
    return nullptr;
  }
  Result<util::String> text = string_from_js_value(env, argument.value());
  if (!text.ok()) {
    throw_module_error(env, std::move(text.error()));
    return nullptr;
  }
  Result<napi_value> array = build_message_array(env, std::move(text.value()));
  if (!array.ok()) {
    throw_module_error(env, std::move(array.error()));
    return nullptr;
  }
  return array.value();
}

napi_value parse_json_file(napi_env env, napi_callback_info info) {
  Result<napi_value> argument = read_call_args(env, info);
  if (!argument.ok()) {
    throw_module_error(env, std::move(argument.error()));
    return nullptr;
  }
  Result<util::String> path = string_from_js_value(env, argument.value());
  if (!path.ok()) {
    throw_module_error(env, std::move(path.error()));
    return nullptr;
  }
  std::variant<util::String, FileFailure> read = read_text_file(path.value());
  if (auto* failure = std::get_if<FileFailure>(&read); failure != nullptr) {
    throw_module_error(env, ModuleError(kGenericFailure, std::move(failure->message)));
    return nullptr;
  }
  Result<napi_value> array = build_message_array(env, std::move(std::get<util::String>(read)));
  if (!array.ok()) {
    throw_module_error(env, std::move(array.error()));
    return nullptr;
  }
  return array.value();
}

Result<napi_value> create_parse_json(napi_env env) {
  return create_function(env, "parseJson", parse_json, "Failed to register function `parse_json`");
}

Result<napi_value> create_parse_json_file(napi_env env) {
  return create_function(env, "parseJsonFile", parse_json_file, "Failed to register function `parse_json_file`");
}

}  // namespace korvath::napi
