#pragma once
// The Message class: the native record behind each instance, its accessors, and the
// conversion of a record into a JavaScript instance.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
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
// first entry and kept for the call (its handle lives as long as the call's scope). Failures
// are those of message_to_js. Use it within one callback only.
//
// A parse queues its entries' records a batch at a time and has them made and stored by
// store_queued: one call of a script function that creates a batch of plain objects on the
// class's prototype, has them wrapped by a native callback, and stores them in the result
// array. An instance made so is what the host's construction makes of this class (its
// constructor does nothing but refuse script callers), for about half the host's cost.
class MessageMaker {
 public:
  static constexpr std::size_t kBatch = 64;

  explicit MessageMaker(napi_env env) noexcept;
  MessageMaker(const MessageMaker&) = delete;
  MessageMaker& operator=(const MessageMaker&) = delete;
  // Releases the records still queued.
  ~MessageMaker();

  // As message_to_js with the same arguments.
  [[nodiscard]] Result<napi_value> make(std::string_view key, std::string_view value, std::uint32_t line,
                                        std::uint32_t col);

  // Queues the record of one entry, the value's escapes (`raw_value` as it stands between its
  // quotes) decoded straight into it when `has_backslash`; no host call. Answers false, having
  // queued nothing, when an escape is malformed. At most kBatch records are queued at a time.
  [[nodiscard]] bool queue(std::string_view key, std::string_view raw_value, bool has_backslash, std::uint32_t line,
                           std::uint32_t col);
  [[nodiscard]] std::size_t queued() const noexcept { return queued_ - made_; }

  // Makes the queued records' instances and stores them in `array` from index `start` on, as
  // ordinary assignments. Answers how many it stored; records it could not get to (the script
  // function unavailable, or the host refusing to run it) stay queued for make_next_queued.
  [[nodiscard]] Result<std::size_t> store_queued(napi_value array, std::uint32_t start);

  // The instance of the next queued record, made as `make` makes one.
  [[nodiscard]] Result<napi_value> make_next_queued();

 private:
  // The class's constructor, fetched once.
  [[nodiscard]] Result<napi_value> constructor();
  // Constructs an instance and wraps `record` on it; the record is the instance's from now on,
  // and released on failure.
  [[nodiscard]] Result<napi_value> wrap_new_instance(MessageRecord* record);
  void release_queued() noexcept;

  napi_env env_;
  MessageThreadState* state_;
  napi_value constructor_ = nullptr;
  // Records [made_, queued_) are queued; the ones before were handed to instances.
  MessageRecord* records_[kBatch];
  std::size_t made_ = 0;
  std::size_t queued_ = 0;
};

// How many module entries have run on this thread: a host reference kept for the thread is
// known to belong to a live environment only while this count is what it was when it was made.
[[nodiscard]] std::uint64_t module_entries_on_thread() noexcept;

// The same for a record formed as a Message (consumed).
[[nodiscard]] Result<napi_value> message_to_js(napi_env env, Message record);

}  // namespace korvath::napi
