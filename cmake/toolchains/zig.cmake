# What the Zig toolchain files share: Zig's clang for the target KORVATH_ZIG_TARGET, with the C
# library of that target and libc++ linked in.
string(REGEX MATCH "^[a-z0-9_]+" CMAKE_SYSTEM_PROCESSOR "${KORVATH_ZIG_TARGET}")
if(NOT KORVATH_ZIG)
  set(KORVATH_ZIG "$ENV{KORVATH_ZIG}")
endif()
if(NOT EXISTS "${KORVATH_ZIG}")
  message(FATAL_ERROR "KORVATH_ZIG names no zig binary (${KORVATH_ZIG}): node scripts/tools.js installs it")
endif()
# Zig compiles libc++ and its runtime for the target once into KORVATH_ZIG_CACHE (shared by the
# trees that name the same one), else into the build tree.
if(NOT KORVATH_ZIG_CACHE)
  set(KORVATH_ZIG_CACHE "$ENV{KORVATH_ZIG_CACHE}")
endif()
if(NOT KORVATH_ZIG_CACHE)
  set(KORVATH_ZIG_CACHE "${CMAKE_BINARY_DIR}/zig/cache")
endif()
# Passed on to the compiler checks' own projects.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVATH_ZIG KORVATH_ZIG_TARGET KORVATH_ZIG_CACHE)
# CMake runs one program per tool: a small script per zig command, in the build tree, with the
# tree's own cache for what it compiles of ours.
foreach(tool IN ITEMS cc c++ ar ranlib)
  set(arguments "${tool}")
  if(tool MATCHES "^c")
    set(arguments "${tool} -target ${KORVATH_ZIG_TARGET}")
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/zig/${tool}"
    "#!/bin/sh\nZIG_GLOBAL_CACHE_DIR='${KORVATH_ZIG_CACHE}' ZIG_LOCAL_CACHE_DIR='${CMAKE_BINARY_DIR}/zig/cache' exec '${KORVATH_ZIG}' ${arguments} \"$@\"\n")
  file(CHMOD "${CMAKE_BINARY_DIR}/zig/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER "${CMAKE_BINARY_DIR}/zig/cc")
set(CMAKE_CXX_COMPILER "${CMAKE_BINARY_DIR}/zig/c++")
set(CMAKE_AR "${CMAKE_BINARY_DIR}/zig/ar" CACHE FILEPATH "")
# Asked for by CMake's Darwin support, used only by `cmake --install`, which no build here runs.
set(CMAKE_INSTALL_NAME_TOOL /bin/true CACHE FILEPATH "")
set(CMAKE_RANLIB "${CMAKE_BINARY_DIR}/zig/ranlib" CACHE FILEPATH "")
