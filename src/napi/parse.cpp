// The bodies of parseJson and parseJsonFile: argument, text, scanner walk, result array.
#include "napi/parse.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "core/text_file.h"
#include "napi/callback.h"
#include "napi/convert.h"
#include "napi/file_argument.h"
#include "napi/host.h"
#include "napi/message_to_js.h"
#include "napi/thread_state.h"
#include "parser/message_scanner.h"

namespace korvath::napi {

namespace {

Result<napi_value> create_function(napi_env env, std::string_view name, napi_callback native,
                                   std::string_view failure) {
  napi_value function = nullptr;
  if (const napi_status status = host::napi_create_function(env, name.data(), name.size(), native, nullptr, &function);
      status != napi_ok) {
    return ModuleError::from_status(status, failure);
  }
  return function;
}

}  // namespace

// The way of one call: the scanner cuts a batch of entries, the entry builder makes their
// records (escapes decoded straight into them), and message_to_js makes and stores their
// instances; the walk carries on while batches come out full.
Result<napi_value> build_message_array(napi_env env, core::TextBlock text) {
  ThreadState& state = this_thread();
  ResultArray result{};
  if (const napi_status status = host::napi_create_array(env, &result.array); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  if (const napi_status status = host::napi_get_prototype(env, result.array, &result.prototype); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  parser::MessageScanner scanner(text.view());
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
        return core::out_of_memory();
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

namespace {

// The bodies of the two callbacks; callback<> raises what they fail with.
Result<napi_value> parse_json(napi_env env, napi_callback_info info) {
  Result<CallArguments<1>> call = call_arguments<1>(env, info);
  if (!call.ok()) return std::move(call.error());
  Result<core::TextBlock> text = text_block_from_js_value(env, call.value().values[0], Bytes::accepted);
  if (!text.ok()) return std::move(text.error());
  return build_message_array(env, std::move(text.value()));
}

Result<napi_value> parse_json_file(napi_env env, napi_callback_info info) {
  Result<CallArguments<1>> call = call_arguments<1>(env, info);
  if (!call.ok()) return std::move(call.error());
  Result<core::String> path = file_path_from_js_value(env, call.value().values[0]);
  if (!path.ok()) return std::move(path.error());
  if (Result<void> allowed = check_read_permission(env, this_thread().read_permission, path.value()); !allowed.ok())
    return std::move(allowed.error());
  std::variant<core::TextBlock, core::Failure> read = core::read_text_file(path.value());
  if (auto* failure = std::get_if<core::Failure>(&read)) return std::move(*failure);
  return build_message_array(env, std::move(std::get<core::TextBlock>(read)));
}

}  // namespace

Result<napi_value> create_parse_json(napi_env env) {
  return create_function(env, "parseJson", callback<parse_json>, "Failed to register function `parse_json`");
}

Result<napi_value> create_parse_json_file(napi_env env) {
  return create_function(env, "parseJsonFile", callback<parse_json_file>,
                         "Failed to register function `parse_json_file`");
}

}  // namespace korvath::napi
