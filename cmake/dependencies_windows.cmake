# What the Windows build links: libraries cross-built from Debian's sources
# (packaging/windows/build-deps.sh) into DEMO_WINDOWS_DEPS, linked static.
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
add_library(demo::threads ALIAS Threads::Threads)
add_library(demo::openmpt ALIAS PkgConfig::OPENMPT)
add_library(demo::png ALIAS PkgConfig::PNG)

# SDL as a library only: the programs keep their own main(), so SDL's WinMain wrapper is left
# out of what its pkg-config file asks for, and -mwindows too, which only the programs take.
set(demo_sdl2_links ${SDL2_STATIC_LDFLAGS})
list(REMOVE_ITEM demo_sdl2_links -lSDL2main -mwindows)
add_library(demo::sdl2 INTERFACE IMPORTED)
target_include_directories(demo::sdl2 INTERFACE ${SDL2_STATIC_INCLUDE_DIRS})
target_compile_definitions(demo::sdl2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(demo::sdl2 INTERFACE ${demo_sdl2_links})
# CLI11 is headers only; X11 has no part in a Windows window (host/sdl/without_x11.cpp).
add_library(demo::cli11 INTERFACE IMPORTED)
target_include_directories(demo::cli11 INTERFACE ${DEMO_WINDOWS_DEPS}/include)
add_library(demo::x11 INTERFACE IMPORTED)

# Every name the programs take or make (the command line, the files they read and write) is
# UTF-8, as on Linux: the manifest makes it the code page of the narrow calls (Windows 10 1903
# and later), and the few wide calls convert from it. Each program compiles it in: a resource
# in a static library is never pulled into the link.
enable_language(RC)
# Their resources also hold the project's version and the demo's icon
# (packaging/icon/draw_icon.py).
# The programs are the window's subsystem: a double click opens no console beside the window;
# started from a console they print to it (os/console_win32.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/icon.cmake)
set(demo_resources ${DEMO_ICON_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/programs.rc.in ${demo_resources}/programs.rc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/programs.manifest.in ${demo_resources}/programs.manifest @ONLY)
set_source_files_properties(${demo_resources}/programs.rc PROPERTIES
    OBJECT_DEPENDS "${demo_resources}/demo.ico;${demo_resources}/programs.manifest")
add_library(demo::program INTERFACE IMPORTED)
set_target_properties(demo::program PROPERTIES
    INTERFACE_SOURCES ${demo_resources}/programs.rc
    INTERFACE_LINK_OPTIONS -mwindows)
