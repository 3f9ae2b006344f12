// The host's functions on POSIX systems: the process's own global symbols, through dlsym.
#include <dlfcn.h>

#include "napi/host.h"

namespace korvath::napi {

void bind_host_process() noexcept {
  // With a null name dlopen answers the process itself (the node executable and what it
  // loaded globally), which is where the host's Node-API functions live.
  void* process = dlopen(nullptr, RTLD_LAZY);
  bind_host_functions([](const char* name, void* handle) { return handle == nullptr ? nullptr : dlsym(handle, name); },
                      process);
  if (process != nullptr) dlclose(process);
}

}  // namespace korvath::napi
