# The Windows build: the machine, the runtime and the chapters as on Linux, on libraries
# cross-built from Debian's sources (packaging/windows/build-deps.sh); the tools, the tests and
# the benchmarks stay with the native build, which also makes the glyph tables and the data set.
# pkg-config reads the cross-built libraries' own files, with what a static link needs (set
# here, not in the toolchain file, which the compiler checks read again without the prefix).
set(ENV{PKG_CONFIG_LIBDIR} ${DEMO_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
if(NOT DEMO_GLYPH_TABLES)
  message(FATAL_ERROR "DEMO_GLYPH_TABLES: the glyph tables of a native build (build/generated/machine/glyph_tables.cpp)")
endif()

include_directories(${CMAKE_SOURCE_DIR})
add_subdirectory(machine)
add_subdirectory(runtime)
foreach(c 1 2 3)
  file(GLOB scenes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/chapter${c}/*.cpp)
  list(REMOVE_ITEM scenes ${CMAKE_SOURCE_DIR}/chapter${c}/main.cpp)
  add_library(chapter${c}_scenes STATIC ${scenes})
  target_link_libraries(chapter${c}_scenes PUBLIC demo_runtime)
endforeach()
