#pragma once
// The Message class: the native record behind each instance, its accessors, and the
// conversion of a record into a JavaScript instance.

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "napi/module_error.h"
#include "util/alloc.h"

namespace korvath::napi {

// One entry as a caller hands it over to become a Message instance. Inside the module an
// instance owns a different, single-block record (message.cpp), so these texts are copied
// once more on conversion; callers that hold the texts as views should prefer the overload
// of message_to_js that takes views, which copies each text exactly once.
struct Message {
  util::String key;
  util::String value;
  std::uint32_t line;
  std::uint32_t col;
};

// The path name that the conversion failures give for the record type.
inline constexpr std::string_view kMessageTypePath = "korvath::napi::Message";

// Defines the class on this thread's environment, remembers its constructor for
// message_to_js and sets it on `exports` as "Message"; failures are raised in the host,
// never returned (the module entry carries on).
void register_message_class(napi_env env, napi_value exports) noexcept;

// A new JavaScript Message instance whose record holds copies of `key` and `value` (byte
// lengths kept, so NUL characters survive) with `line` and `col`. The record belongs to the
// instance from now on and is released when the host collects it; on failure nothing is kept.
[[nodiscard]] Result<napi_value> message_to_js(napi_env env, std::string_view key, std::string_view value,
                                               std::uint32_t line, std::uint32_t col);

struct MessageThreadState;
struct MessageRecord;

// Makes the Message instances of one parse call. The class's constructor is fetched on the
// first entry and kept for the call (its handle lives as long as the call's scope), so each
// further instance costs only its construction, its record and its wrap. Failures are those
// of message_to_js. Use it within one callback only.
class MessageMaker {
 public:
  explicit MessageMaker(napi_env env) noexcept;

  // As message_to_js with the same arguments.
  [[nodiscard]] Result<napi_value> make(std::string_view key, std::string_view value, std::uint32_t line,
                                        std::uint32_t col);

  // As make, with the value's escapes (`raw_value` as it stands between its quotes) decoded
  // straight into the record. Answers no instance, having made nothing, when an escape is
  // malformed.
  [[nodiscard]] Result<std::optional<napi_value>> make_decoding(std::string_view key, std::string_view raw_value,
                                                                std::uint32_t line, std::uint32_t col);

 private:
  // Constructs an instance and wraps `record` on it; the record is the instance's from now on,
  // and released on failure.
  [[nodiscard]] Result<napi_value> wrap_new_instance(MessageRecord* record);

  napi_env env_;
  MessageThreadState* state_;
  napi_value constructor_ = nullptr;
};

// How many module entries have run on this thread: a host reference kept for the thread is
// known to belong to a live environment only while this count is what it was when it was made.
[[nodiscard]] std::uint64_t module_entries_on_thread() noexcept;

// The same for a record formed as a Message (consumed).
[[nodiscard]] Result<napi_value> message_to_js(napi_env env, Message record);

}  // namespace korvath::napi
