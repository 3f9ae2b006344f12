# The addon as it is published: everything it runs is linked in but the C library, and it asks
# glibc for nothing newer than 2.28, the oldest glibc the official Node binaries run on, so one
# binary loads on every such Linux (scripts/check-linkage.js checks the result). The sanitizer
# and fuzzer trees link as usual.
include(CheckCSourceCompiles)

if(KORVATH_SANITIZE OR KORVATH_BUILD_FUZZ OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

enable_language(C)
check_c_source_compiles("#include <features.h>\n#ifndef __GLIBC__\n#error not glibc\n#endif\nint main(void) { return 0; }"
  KORVATH_TARGET_GLIBC)

# Unused functions of the module, mimalloc, simdjson and the C++ runtime are left out.
foreach(target IN ITEMS korvath_core korvath_napi korvath_addon korvath_simdjson mimalloc)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endforeach()
target_link_options(korvath_addon PRIVATE -Wl,--gc-sections)
# Zig (cmake/toolchains/zig.cmake) always links its libc++ in, and its driver takes neither flag.
if(NOT KORVATH_ZIG_TARGET)
  target_link_options(korvath_addon PRIVATE -static-libstdc++ -static-libgcc)
  # simdjson's vtables refer to the pure-virtual handler weakly, and a weak reference takes nothing
  # from a static library: it would be left for the host process to define.
  target_link_options(korvath_addon PRIVATE "LINKER:--undefined=__cxa_pure_virtual")
endif()

if(KORVATH_TARGET_GLIBC)
  add_library(korvath_glibc_baseline OBJECT src/core/glibc_baseline.c)
  set_target_properties(korvath_glibc_baseline PROPERTIES C_STANDARD 11 C_VISIBILITY_PRESET hidden)
  target_compile_options(korvath_glibc_baseline PRIVATE -Wall -Wextra -ffunction-sections -fdata-sections)
  target_link_libraries(korvath_addon PRIVATE korvath_glibc_baseline)
  # Where glibc before 2.34 defines the old versions that src/core/glibc_baseline.c binds to.
  target_link_options(korvath_addon PRIVATE "LINKER:--push-state,--no-as-needed" -l:libpthread.so.0 -l:libdl.so.2 "LINKER:--pop-state")
endif()
