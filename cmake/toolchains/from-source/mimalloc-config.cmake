# find_package(mimalloc) for a cross build: the allocator compiled for the target from its
# pinned sources (KORVATH_MIMALLOC_SOURCE, unpacked by the cross test scripts) as one
# translation unit, src/static.c, into a static library named as the installed package names it.
if(NOT TARGET mimalloc)
  if(NOT EXISTS "${KORVATH_MIMALLOC_SOURCE}/src/static.c")
    message(FATAL_ERROR "KORVATH_MIMALLOC_SOURCE (${KORVATH_MIMALLOC_SOURCE}) holds no mimalloc sources")
  endif()
  enable_language(C)
  add_library(mimalloc STATIC "${KORVATH_MIMALLOC_SOURCE}/src/static.c")
  target_include_directories(mimalloc SYSTEM PUBLIC "${KORVATH_MIMALLOC_SOURCE}/include")
  target_compile_definitions(mimalloc PRIVATE MI_DEBUG=0 NDEBUG)
  set_target_properties(mimalloc PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
  if(WIN32)
    # Its random seed and its process figures.
    target_link_libraries(mimalloc PUBLIC bcrypt psapi advapi32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(mimalloc PUBLIC Threads::Threads)
  endif()
endif()
set(mimalloc_FOUND TRUE)
