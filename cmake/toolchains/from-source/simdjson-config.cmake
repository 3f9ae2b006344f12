# find_package(simdjson) for a cross build: the single-header library compiled for the target
# from its pinned sources (KORVATH_SIMDJSON_SOURCE), without exceptions, as the module is built.
if(NOT TARGET simdjson::simdjson)
  if(NOT EXISTS "${KORVATH_SIMDJSON_SOURCE}/singleheader/simdjson.cpp")
    message(FATAL_ERROR "KORVATH_SIMDJSON_SOURCE (${KORVATH_SIMDJSON_SOURCE}) holds no simdjson sources")
  endif()
  add_library(korvath_simdjson STATIC "${KORVATH_SIMDJSON_SOURCE}/singleheader/simdjson.cpp")
  target_include_directories(korvath_simdjson SYSTEM PUBLIC "${KORVATH_SIMDJSON_SOURCE}/singleheader")
  target_compile_definitions(korvath_simdjson PUBLIC SIMDJSON_EXCEPTIONS=0)
  target_compile_options(korvath_simdjson PRIVATE -fno-exceptions)
  set_target_properties(korvath_simdjson PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
  add_library(simdjson::simdjson ALIAS korvath_simdjson)
endif()
set(simdjson_FOUND TRUE)
