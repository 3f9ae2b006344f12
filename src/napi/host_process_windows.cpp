// The host's functions on Windows: node.exe exports every Node-API function by name, so they are
// looked up in the executable's own module. A host that embeds Node in a DLL of its own (some
// Electron builds) would need that module instead; GetProcAddress then answers nullptr and the
// name is bound to the stub that says so.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "napi/host.h"

namespace korvath::napi {

namespace {

// Node frees an addon's DLL with the last environment that loaded it; mimalloc's thread-exit
// callbacks would then run from unmapped code in a process where only workers loaded us. The
// module keeps itself loaded instead, as -z nodelete does on Linux.
void pin_module() noexcept {
  static const bool pinned = [] {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&pin_module), &self) != 0;
  }();
  (void)pinned;
}

}  // namespace

void bind_host_process() noexcept {
  pin_module();
  // The executable's handle needs no release; it lives as long as the process.
  HMODULE process = GetModuleHandleW(nullptr);
  bind_host_functions(
      [](const char* name, void* handle) {
        return handle == nullptr ? nullptr
                                 : reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
      },
      static_cast<void*>(process));
}

bool host_process_has(const char* name) noexcept { return GetProcAddress(GetModuleHandleW(nullptr), name) != nullptr; }

}  // namespace korvath::napi
