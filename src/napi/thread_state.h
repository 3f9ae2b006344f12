#pragma once
// The module's state on one thread. Each thread that loads the module (the main thread, every
// worker) has its own class and scripts; every callback of an environment runs on its thread,
// the finaliser included (also when the host runs it during a collection, between any two
// allocations of the host), so none of it needs a lock. A callback fetches it once: each
// access to a thread-local of a loaded module is a call into the dynamic linker, which the
// compiler repeats after every host call.

#include <node_api.h>

#include <cstdint>

#include "core/record_block.h"
#include "napi/file_argument.h"
#include "napi/kept_script.h"

namespace korvath::napi {

struct ThreadState {
  // The Message class of the latest module entry on this thread, as the function that makes
  // and stores its instances (instance_batch.js): a second load of the module on the same
  // thread takes over the class of the first.
  napi_ref message_class = nullptr;
  // Per record type, the function of instance_batch.js that defines a class's instances: made
  // by the first module entry on the thread and kept for every later one, so that the classes
  // of all loads on the thread share the instances' private names.
  struct RecordInstances {
    napi_ref message = nullptr;
    napi_ref catalogue_entry = nullptr;
  } record_instances;
  // The native bytes of the live record blocks, and the part of it the engine has been told
  // of (napi_adjust_external_memory), so that it counts them when it decides to collect.
  std::int64_t block_bytes = 0;
  std::int64_t reported_block_bytes = 0;
  // The block that small parses of Message share (message_to_js.cpp), while it has room: held
  // by a strong reference to its handle, made in `env`, and released once the block is full,
  // so that it goes with the last of its instances. The finaliser of a block clears `block`
  // when it is this one (the environment's teardown finalises it too).
  struct SharedBlock {
    napi_env env = nullptr;
    napi_ref handle = nullptr;
    core::RecordBlockBase* block = nullptr;
  } shared_messages;
  // The module's scripts that the first call needing one compiles after a module entry: the
  // two that describe a rejected value and read a file: URL.
  struct Scripts {
    KeptScript describe_value;
    KeptScript file_url_path;
  } scripts;
  // The permission model of the latest module entry on this thread, which says what
  // parseJsonFile may read.
  ReadPermission read_permission;
  // The nested reader of the latest module entry on this thread: the instance maker of its
  // CatalogueEntry class, and catalogue_entries.js's `prepare` and `finish`, which make each
  // call's block and result.
  struct CatalogueReader {
    napi_ref instance_maker = nullptr;
    napi_ref prepare = nullptr;
    napi_ref finish = nullptr;
  } catalogue_reader;
};

[[nodiscard]] ThreadState& this_thread() noexcept;

}  // namespace korvath::napi
