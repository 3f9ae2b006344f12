#pragma once
// The module's state on one thread. Each thread that loads the module (the main thread, every
// worker) has its own class, constructor and wrapped records; every callback of an environment
// runs on its thread, the finaliser included (also when the host runs it during a collection,
// between any two allocations of the host), so none of it needs a lock. A callback fetches it
// once: each access to a thread-local of a loaded module is a call into the dynamic linker,
// which the compiler repeats after every host call.

#include <node_api.h>

#include <cstddef>
#include <cstdint>

#include "core/address_map.h"
#include "napi/file_argument.h"
#include "napi/kept_script.h"

namespace korvath::napi {

struct PendingBatch;

struct ThreadState {
  // The Message constructor of the latest module entry on this thread: a second load of the
  // module on the same thread takes over the class of the first.
  napi_ref message_constructor = nullptr;
  // Every record wrapped on a live instance, with the native bytes it holds. The accessors
  // accept only these addresses, so an object that other native code wrapped is never read as
  // a record. Flat, so that an insert, a lookup or an erase is one probe with no allocation,
  // even with hundreds of thousands of instances alive.
  core::AddressMap<std::size_t> wrapped_records;
  // The sum of the wrapped records' bytes, and the part of it the engine has been told of
  // (napi_adjust_external_memory), so that it counts them when it decides to collect.
  std::int64_t record_bytes = 0;
  std::int64_t reported_record_bytes = 0;
  // The module's scripts, each compiled by the first call that needs it after a module entry:
  // the batch script, and the two that describe a rejected value and read a file: URL.
  struct Scripts {
    KeptScript instance_batch;
    KeptScript describe_value;
    KeptScript file_url_path;
  } scripts;
  // The permission model of the latest module entry on this thread, which says what
  // parseJsonFile may read.
  ReadPermission read_permission;
  // The batch of the message_to_js call under way, until the script's callback takes it.
  PendingBatch* pending_batch = nullptr;
};

[[nodiscard]] ThreadState& this_thread() noexcept;

}  // namespace korvath::napi
