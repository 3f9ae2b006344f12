// The bodies of parseJson and parseJsonFile: argument, text, scanner walk, result array.
#include "napi/parse.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "napi/convert.h"
#include "napi/file_argument.h"
#include "napi/host.h"
#include "napi/message_to_js.h"
#include "napi/text_file.h"
#include "napi/thread_state.h"
#include "parser/message_scanner.h"

namespace korvath::napi {

namespace {

Result<napi_value> create_function(napi_env env, std::string_view name, napi_callback callback,
                                   std::string_view failure) {
  napi_value function = nullptr;
  if (const napi_status status =
          host::napi_create_function(env, name.data(), name.size(), callback, nullptr, &function);
      status != napi_ok) {
    return ModuleError::from_status(status, failure);
  }
  return function;
}

}  // namespace

Result<napi_value> read_call_args(napi_env env, napi_callback_info info) {
  napi_value args[1] = {nullptr};
  std::size_t count = 1;
  if (const napi_status status = host::napi_get_cb_info(env, info, &count, args, nullptr, nullptr); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to initialize napi function call.");
  }
  return args[0];
}

namespace {

// The way of one call: the scanner cuts a batch of entries, the entry builder makes their
// records (escapes decoded straight into them), and message_to_js makes and stores their
// instances; the walk carries on while batches come out full.
Result<napi_value> walk_text(napi_env env, std::string_view text) {
  ThreadState& state = this_thread();
  ResultArray result{};
  if (const napi_status status = host::napi_create_array(env, &result.array); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  if (const napi_status status = host::napi_get_prototype(env, result.array, &result.prototype); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  parser::MessageScanner scanner(text);
  parser::RawEntry entries[kInstanceBatchSize];
  core::MessageRecord* records[kInstanceBatchSize];
  for (bool more = true; more;) {
    const std::size_t count = scanner.next_raw_entries(entries, kInstanceBatchSize);
    more = count == kInstanceBatchSize;
    std::size_t built = 0;
    for (; built < count; ++built) {
      const parser::RawEntry& entry = entries[built];
      const core::BuiltRecord made =
          core::build_record(entry.key, entry.raw_value, entry.has_backslash, entry.line, entry.col);
      if (made.failure == core::BuildFailure::out_of_memory) {
        for (std::size_t i = 0; i < built; ++i) core::destroy_record(records[i]);
        return ModuleError(kGenericFailure, core::String("out of memory"));
      }
      records[built] = made.record;
      if (made.record == nullptr) {
        more = false;  // a malformed escape ends the walk
        break;
      }
    }
    if (Result<void> stored = message_to_js(env, state, result, {records, built}, !more); !stored.ok()) {
      return std::move(stored.error());
    }
  }
  return result.array;
}

}  // namespace

Result<napi_value> build_message_array(napi_env env, core::String text) { return walk_text(env, text); }

Result<napi_value> build_message_array(napi_env env, TextBlock text) { return walk_text(env, text.view()); }

napi_value parse_json(napi_env env, napi_callback_info info) {
  Result<napi_value> argument = read_call_args(env, info);
  if (!argument.ok()) {
    throw_module_error(env, std::move(argument.error()));
    return nullptr;
  }
  Result<TextBlock> text = text_block_from_js_value(env, argument.value());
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
  Result<core::String> path = file_path_from_js_value(env, argument.value());
  if (!path.ok()) {
    throw_module_error(env, std::move(path.error()));
    return nullptr;
  }
  if (Result<void> allowed = check_read_permission(env, path.value()); !allowed.ok()) {
    throw_module_error(env, std::move(allowed.error()));
    return nullptr;
  }
  std::variant<TextBlock, FileFailure> read = read_text_file(path.value());
  if (auto* failure = std::get_if<FileFailure>(&read); failure != nullptr) {
    throw_module_error(env, file_failure_error(std::move(*failure), std::move(path.value())));
    return nullptr;
  }
  Result<napi_value> array = build_message_array(env, std::move(std::get<TextBlock>(read)));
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
