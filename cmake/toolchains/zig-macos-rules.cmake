# Read after CMake's Darwin rules: Zig's driver makes a loadable Mach-O library with -shared (it
# knows neither -bundle nor Apple ld's header padding).
foreach(lang C CXX)
  set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS "-shared")
  set(CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS "-shared")
endforeach()
