// Binding the table of host functions through a resolver; where the resolver looks is the
// business of host_process_*.cpp.
#include "napi/host.h"

#include <cstdio>

namespace korvath::napi {

namespace detail {
HostTable host_table;
}  // namespace detail

namespace {

// The stand-in for a function the host lacks, one instantiation per name and signature.
template <const char* Name, class Fn>
struct MissingFunction;

template <const char* Name, class... Args>
struct MissingFunction<Name, napi_status (*)(Args...)> {
  static napi_status call(Args...) {
    std::fprintf(stderr, "Node-API symbol %s has not been loaded\n", Name);
    return napi_generic_failure;
  }
};

#define KORVATH_HOST_FUNCTION(name) constexpr char name##_symbol[] = #name;
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION

}  // namespace

void bind_host_functions(SymbolResolver resolve, void* context) noexcept {
#define KORVATH_HOST_FUNCTION(name)                                                                     \
  {                                                                                                     \
    using Fn = decltype(&::name);                                                                       \
    void* address = resolve(#name, context);                                                            \
    detail::host_table.name.store(                                                                      \
        address != nullptr ? reinterpret_cast<Fn>(address) : &MissingFunction<name##_symbol, Fn>::call, \
        std::memory_order_relaxed);                                                                     \
  }
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION
}

}  // namespace korvath::napi
