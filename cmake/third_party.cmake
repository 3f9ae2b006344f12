# mimalloc and simdjson, compiled into the addon from the pinned sources that
# scripts/third-party.js puts into third_party/ (and that the published package carries).
# Nothing here depends on the host: a cross toolchain compiles the same files.
set(KORVATH_THIRD_PARTY_DIR "${PROJECT_SOURCE_DIR}/third_party" CACHE PATH "Where the pinned mimalloc and simdjson sources are")

foreach(needed IN ITEMS mimalloc/src/static.c mimalloc/include/mimalloc.h simdjson/singleheader/simdjson.cpp)
  if(NOT EXISTS "${KORVATH_THIRD_PARTY_DIR}/${needed}")
    message(FATAL_ERROR "${KORVATH_THIRD_PARTY_DIR}/${needed} is missing: run `node scripts/third-party.js`")
  endif()
endforeach()

# mimalloc as one translation unit. It defines only its mi_* functions: malloc and free stay the
# host process's (src/static.c leaves out mimalloc's override of them).
if(NOT KORVATH_SYSTEM_ALLOC)
  enable_language(C)
  add_library(mimalloc STATIC "${KORVATH_THIRD_PARTY_DIR}/mimalloc/src/static.c")
  target_include_directories(mimalloc SYSTEM PUBLIC "${KORVATH_THIRD_PARTY_DIR}/mimalloc/include")
  target_compile_definitions(mimalloc PRIVATE MI_STATIC_LIB)
  set_target_properties(mimalloc PROPERTIES C_STANDARD 11 C_VISIBILITY_PRESET hidden)
  if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
    # The thread's default heap is read on every allocation: initial-exec keeps that one load
    # from the thread pointer, as mimalloc's own build does.
    target_compile_options(mimalloc PRIVATE -ftls-model=initial-exec -w)
  endif()
endif()

# simdjson from its single-header amalgamation; the module uses only its UTF-8 validation.
add_library(korvath_simdjson STATIC "${KORVATH_THIRD_PARTY_DIR}/simdjson/singleheader/simdjson.cpp")
target_include_directories(korvath_simdjson SYSTEM PUBLIC "${KORVATH_THIRD_PARTY_DIR}/simdjson/singleheader")
# Built without exceptions and RTTI like the module that includes its header (simdjson then
# reports errors as codes).
target_compile_options(korvath_simdjson PRIVATE -fno-exceptions -fno-rtti)
add_library(simdjson::simdjson ALIAS korvath_simdjson)
