#pragma once
// A fake host for the C++ tests, generated from napi/host_functions.def: one slot per Node-API
// function the module calls, with that function's real signature, which a test fills with the
// behaviour it needs (a lambda may capture). bind_fake_host binds the module's host table to the
// slots that are filled when it is called; an empty slot gets the stand-in for a missing
// symbol, which prints "Node-API symbol NAME has not been loaded" and fails.
//
//   FakeHostTable host;
//   host.napi_typeof = [](napi_env, napi_value, napi_valuetype* type) {
//     *type = napi_number;
//     return napi_ok;
//   };
//   bind_fake_host(host);

#include <cstring>
#include <functional>
#include <type_traits>

#include "napi/host.h"

namespace korvath::napi {

struct FakeHostTable {
#define KORVATH_HOST_FUNCTION(name) std::function<std::remove_pointer_t<decltype(&::name)>> name;
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION
};

namespace fake_host_detail {

// The table of the latest bind_fake_host, which every bound function forwards to.
inline FakeHostTable* bound = nullptr;

template <class Fn, auto Slot>
struct Forward;

template <class... Args, auto Slot>
struct Forward<napi_status (*)(Args...), Slot> {
  static napi_status call(Args... args) { return (bound->*Slot)(args...); }
};

inline void* resolve(const char* name, void* context) {
  const FakeHostTable& table = *static_cast<const FakeHostTable*>(context);
#define KORVATH_HOST_FUNCTION(function)                                                                              \
  if (std::strcmp(name, #function) == 0) {                                                                           \
    return table.function ? reinterpret_cast<void*>(&Forward<decltype(&::function), &FakeHostTable::function>::call) \
                          : nullptr;                                                                                 \
  }
#include "napi/host_functions.def"
#undef KORVATH_HOST_FUNCTION
  return nullptr;
}

}  // namespace fake_host_detail

// Binds the module's host table to the filled slots of `table`, which must outlive its use.
inline void bind_fake_host(FakeHostTable& table) {
  fake_host_detail::bound = &table;
  bind_host_functions(fake_host_detail::resolve, &table);
}

}  // namespace korvath::napi
