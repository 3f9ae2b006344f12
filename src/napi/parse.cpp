// The bodies of parseJson and parseJsonFile: argument, text, scanner walk, result array.
#include "napi/parse.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "napi/convert.h"
#include "napi/host.h"
#include "napi/message.h"
#include "napi/script_function.h"
#include "napi/text_file.h"
#include "parser/message_scanner.h"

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

// Stores the instances of one call into its result array. Each napi_set_element goes through
// the host's generic property store, several hundred cycles per element; so instances are
// stored a batch at a time by one call of a small script function whose loop does what
// napi_set_element does: an ordinary (sloppy) assignment at the same indices, in the same
// order. Should the function be unavailable or its call fail without an exception, the batch
// is stored element by element, so that every failure reports what napi_set_element says.
class ElementStore {
 public:
  static constexpr std::size_t kBatch = 1024;

  ElementStore(napi_env env, napi_value array) noexcept : env_(env), arguments_{array} {}

  // The index that the next instance goes to.
  [[nodiscard]] std::uint32_t next_index() const noexcept { return stored_ + static_cast<std::uint32_t>(queued_); }

  // Passes over `count` indices that were stored another way; nothing may be queued.
  void skip(std::uint32_t count) noexcept { stored_ += count; }

  // Queues `instance` for the next index.
  Result<void> push(napi_value instance) {
    arguments_[2 + queued_] = instance;
    if (++queued_ == kBatch) return flush();
    return {};
  }

  // Stores what is queued.
  Result<void> flush() {
    if (queued_ == 0) return {};
    const std::size_t count = queued_;
    queued_ = 0;
    if (napi_value store = store_function(); store != nullptr) {
      napi_status status = host::napi_create_uint32(env_, stored_, &arguments_[1]);
      napi_value ignored = nullptr;
      if (status == napi_ok) status = host::napi_call_function(env_, arguments_[0], store, 2 + count, arguments_, &ignored);
      if (status == napi_ok) {
        stored_ += static_cast<std::uint32_t>(count);
        return {};
      }
      // A setter of the array's prototypes threw: that exception is what the caller sees.
      if (status == napi_pending_exception) return ModuleError::from_status(status, "");
    }
    for (std::size_t i = 0; i < count; ++i, ++stored_) {
      if (const napi_status status = host::napi_set_element(env_, arguments_[0], stored_, arguments_[2 + i]);
          status != napi_ok) {
        return set_element_failure(status, stored_);
      }
    }
    return {};
  }

 private:
  napi_value store_function();

  napi_env env_;
  // The array, the index of the first queued instance, and the queued instances: the
  // arguments of the store function, in place.
  napi_value arguments_[2 + kBatch];
  std::size_t queued_ = 0;
  std::uint32_t stored_ = 0;
};

thread_local ScriptFunctionCache thread_store_function;

// Sloppy mode on purpose: a store that a prototype's property refuses is skipped without an
// error, as napi_set_element skips it.
napi_value compile_store_function(napi_env env) {
  static constexpr std::string_view kSource =
      "(function (array, start, ...instances) {\n"
      "  for (let i = 0; i < instances.length; i++) array[start + i] = instances[i];\n"
      "})";
  napi_value source = nullptr;
  napi_value function = nullptr;
  if (host::napi_create_string_utf8(env, kSource.data(), kSource.size(), &source) != napi_ok ||
      host::napi_run_script(env, source, &function) != napi_ok) {
    return nullptr;
  }
  return function;
}

napi_value ElementStore::store_function() {
  return cached_script_function(env_, thread_store_function, compile_store_function);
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

namespace {

// Makes and stores the instances of the queued records: a batch at a time by the maker's
// script where it can, one by one through `store` for whatever it leaves (which is then
// flushed, so that the next batch's indices follow on).
Result<void> store_queued(MessageMaker& maker, ElementStore& store, napi_value array) {
  Result<std::size_t> stored = maker.store_queued(array, store.next_index());
  if (!stored.ok()) return std::move(stored.error());
  store.skip(static_cast<std::uint32_t>(stored.value()));
  while (maker.queued() > 0) {
    Result<napi_value> made = maker.make_next_queued();
    if (!made.ok()) return std::move(made.error());
    if (Result<void> pushed = store.push(made.value()); !pushed.ok()) return std::move(pushed.error());
  }
  return store.flush();
}

Result<napi_value> walk_text(napi_env env, std::string_view text) {
  parser::MessageScanner scanner(text);
  // Appending in order keeps the array dense (no holes) and its length the number of entries.
  napi_value array = nullptr;
  if (const napi_status status = host::napi_create_array(env, &array); status != napi_ok) {
    return ModuleError::from_status(status, "Failed to create napi Array");
  }
  MessageMaker maker(env);
  ElementStore store(env, array);
  // The raw walk with the value decoded here is next_entry without its intermediate shared
  // texts: each key and value is copied or decoded once, straight into the instance's record.
  // Entries are cut a batch at a time, so that the walk keeps its state in registers between
  // them, and their instances are made a batch at a time.
  parser::RawEntry batch[MessageMaker::kBatch];
  for (bool more = true; more;) {
    const std::size_t count = scanner.next_raw_entries(batch, MessageMaker::kBatch);
    more = count == MessageMaker::kBatch;
    for (std::size_t i = 0; i < count; ++i) {
      const parser::RawEntry& entry = batch[i];
      if (!maker.queue(entry.key, entry.raw_value, entry.has_backslash, static_cast<std::uint32_t>(entry.line),
                       static_cast<std::uint32_t>(entry.col))) {
        more = false;  // a malformed escape ends the walk, as in next_entry
        break;
      }
    }
    if (Result<void> stored = store_queued(maker, store, array); !stored.ok()) return std::move(stored.error());
  }
  return array;
}

}  // namespace

Result<napi_value> build_message_array(napi_env env, util::String text) { return walk_text(env, text); }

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
  Result<util::String> path = string_from_js_value(env, argument.value());
  if (!path.ok()) {
    throw_module_error(env, std::move(path.error()));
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
