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

bool host_process_has(const char* name) noexcept {
  void* process = dlopen(nullptr, RTLD_LAZY);
  const bool found = process != nullptr && dlsym(process, name) != nullptr;
  if (process != nullptr) dlclose(process);
  return found;
}

}  // namespace korvath::napi
