# find_package(GTest) for a cross build: GoogleTest compiled for the target from the sources of
# Debian's googletest package (/usr/src/googletest, or KORVATH_GOOGLETEST_SOURCE).
if(NOT TARGET GTest::gtest)
  if(NOT KORVATH_GOOGLETEST_SOURCE)
    set(KORVATH_GOOGLETEST_SOURCE /usr/src/googletest)
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory("${KORVATH_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # Its own sources draw false alarms from newer compilers; they are not ours to mend.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
endif()
set(GTest_FOUND TRUE)
