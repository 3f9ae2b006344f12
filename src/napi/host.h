#pragma once
// The Node-API functions of the host process, bound by name at every module entry.
//
// The module never links against Node: each function of host_functions.def is looked up in
// the host's own symbols and kept in one process-wide table, and module code calls it as
// `host::napi_xxx(...)`. Entries on different threads (workers) bind the same addresses
// again, so every slot is an atomic written and read with relaxed order: no data race, and
// a read compiles to a plain load.

#include <node_api.h>

#include <atomic>

namespace korvath::napi {

// Looks a symbol up by name; answers nullptr for a name it does not know.
using SymbolResolver = void* (*)(const char* name, void* context);

// Binds every slot through `resolve`. A name it cannot find is bound to a stub that writes
// "Node-API symbol NAME has not been loaded" as one line to standard error and returns
// napi_generic_failure, so the caller's failure path runs instead of reading an output that
// was never written.
void bind_host_functions(SymbolResolver resolve, void* context) noexcept;

// Binds every slot from the host process itself (host_process_posix.cpp: dlopen of the process
// with lazy binding, dlsym per name, dlclose; host_process_windows.cpp: GetProcAddress on the
// executable's module).
void bind_host_process() noexcept;

// Whether the host process exports a symbol of that name, looked up as bind_host_process does.
[[nodiscard]] bool host_process_has(const char* name) noexcept;

namespace detail {
struct HostTable {
#define KORVATH_HOST_FUNCTION(name) std::atomic<decltype(&::name)> name{nullptr};
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION
};
extern HostTable host_table;
}  // namespace detail

// host::napi_xxx(args...) calls the bound function of that name.
namespace host {
#define KORVATH_HOST_FUNCTION(name)                                          \
  template <class... Args>                                                   \
  inline napi_status name(Args... args) {                                    \
    return detail::host_table.name.load(std::memory_order_relaxed)(args...); \
  }
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION
}  // namespace host

}  // namespace korvath::napi
