# The Windows build: the four programs as on Linux, on libraries cross-built from Debian's
# sources (packaging/windows/build-deps.sh); the tools, the tests and the benchmarks stay with
# the native build, which also makes the glyph tables and the data set.
# pkg-config reads the cross-built libraries' own files, with what a static link needs (set
# here, not in the toolchain file, which the compiler checks read again without the prefix).
set(ENV{PKG_CONFIG_LIBDIR} ${DEMO_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
if(NOT DEMO_GLYPH_TABLES)
  message(FATAL_ERROR "DEMO_GLYPH_TABLES: the glyph tables of a native build (build/generated/machine/glyph_tables.cpp)")
endif()

# SDL as a library only: the programs keep their own main() and the console subsystem (a
# console for their messages, Ctrl-C and the console's close as stop signals), so SDL's
# WinMain wrapper and -mwindows are left out of what its pkg-config file asks for.
set(demo_sdl2_links ${SDL2_STATIC_LDFLAGS})
list(REMOVE_ITEM demo_sdl2_links -lSDL2main -mwindows)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${SDL2_STATIC_INCLUDE_DIRS})
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${demo_sdl2_links})
# CLI11 is headers only; X11 has no part in a Windows window (host/sdl/without_x11.cpp).
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${DEMO_WINDOWS_DEPS}/include)
add_library(PkgConfig::X11 INTERFACE IMPORTED)

# Every name the programs take or make (the command line, the files they read and write) is
# UTF-8, as on Linux: the manifest makes it the code page of the narrow calls (Windows 10 1903
# and later), and the few wide calls convert from it.
enable_language(RC)
set(demo_windows_resources ${CMAKE_CURRENT_LIST_DIR}/programs.rc)

include_directories(${CMAKE_SOURCE_DIR})
add_subdirectory(os)
add_subdirectory(machine)
add_subdirectory(runtime)
add_subdirectory(host)
foreach(c 1 2 3)
  file(GLOB scenes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/chapter${c}/*.cpp)
  list(REMOVE_ITEM scenes ${CMAKE_SOURCE_DIR}/chapter${c}/main.cpp)
  add_library(chapter${c}_scenes STATIC ${scenes})
  target_link_libraries(chapter${c}_scenes PUBLIC demo_runtime)
  add_executable(chapter${c} ${CMAKE_SOURCE_DIR}/chapter${c}/main.cpp ${demo_windows_resources})
  target_link_libraries(chapter${c} PRIVATE chapter${c}_scenes demo_host)
endforeach()
# The same flag as the native build's: the sliding picture's loop vectorised alike.
set_source_files_properties(${CMAKE_SOURCE_DIR}/chapter1/drops.cpp PROPERTIES COMPILE_OPTIONS -fvect-cost-model=dynamic)
add_executable(demo-player ${CMAKE_SOURCE_DIR}/player/main.cpp ${demo_windows_resources})
target_link_libraries(demo-player PRIVATE chapter1_scenes chapter2_scenes chapter3_scenes demo_host)
