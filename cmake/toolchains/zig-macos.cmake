# What both macOS toolchain files share: Zig's macOS headers and libSystem stubs, and its ld for
# Mach-O, which signs arm64 binaries ad hoc.
set(CMAKE_SYSTEM_NAME Darwin)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# No Apple SDK: Zig brings the headers and libraries.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake")
# mimalloc 2.0.9 includes headers that Zig does not ship (CommonCrypto, sys/syscall.h): the
# system allocator, macOS's own malloc, serves there.
set(KORVATH_SYSTEM_ALLOC ON CACHE BOOL "")
