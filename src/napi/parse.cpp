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
// records in the parse's block (escapes decoded straight into it), the walk carries on while
// batches come out full, and message_to_js makes and stores the block's instances.
Result<napi_value> build_message_array(napi_env env, core::TextBlock text) {
  constexpr std::size_t kScanBatch = 64;
  core::OwnedMessageBlock block(core::MessageBlock::try_create());
  if (block == nullptr) return core::out_of_memory();
  parser::MessageScanner scanner(text.view());
  parser::RawEntry entries[kScanBatch];
  for (bool more = true; more;) {
    const std::size_t count = scanner.next_raw_entries(entries, kScanBatch);
    more = count == kScanBatch;
    for (std::size_t i = 0; i < count; ++i) {
      const parser::RawEntry& entry = entries[i];
      const core::BuildFailure failure =
          core::build_record(*block, entry.key, entry.raw_value, entry.has_backslash, entry.line, entry.col);
      if (failure == core::BuildFailure::out_of_memory) {
        return core::out_of_memory();
      }
      if (failure == core::BuildFailure::malformed_escape) {
        more = false;  // a malformed escape ends the walk
        break;
      }
    }
  }
  return message_to_js(env, this_thread(), std::move(block));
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
  Result<core::TextBlock> text = text_of_file_argument(env, call.value().values[0]);
  if (!text.ok()) return std::move(text.error());
  return build_message_array(env, std::move(text.value()));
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
