# What a native build links, from Debian's packages through pkg-config and CMake's own finders.
# Every build kind defines the same demo:: names for what the programs link; the tools, the
# tests and the benchmarks, which only a native build has, find the rest here too.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# The window's own ways with an X server: its connection to sleep on, scaling done by it.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xrender)
add_library(demo::threads ALIAS Threads::Threads)
add_library(demo::cli11 ALIAS CLI11::CLI11)
add_library(demo::sdl2 ALIAS PkgConfig::SDL2)
add_library(demo::openmpt ALIAS PkgConfig::OPENMPT)
add_library(demo::png ALIAS PkgConfig::PNG)
add_library(demo::x11 ALIAS PkgConfig::X11)
# Nothing a native program takes besides its host.
add_library(demo::program INTERFACE IMPORTED)

# The tools' own: the pictures' painting, the fonts, the tunes and their instruments.
find_package(ZLIB REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
add_library(demo::zlib ALIAS ZLIB::ZLIB)
add_library(demo::cairo ALIAS PkgConfig::CAIRO)
add_library(demo::freetype ALIAS PkgConfig::FREETYPE)
add_library(demo::xmp ALIAS PkgConfig::XMP)
add_library(demo::fluidsynth ALIAS PkgConfig::FLUIDSYNTH)

if(DEMO_TESTS AND NOT DEMO_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  # The offset between a row seen and its note heard is measured against a PulseAudio
  # recording: a benchmark of its own, built where the library is.
  pkg_check_modules(PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)
  if(PULSE_SIMPLE_FOUND)
    add_library(demo::pulse_simple ALIAS PkgConfig::PULSE_SIMPLE)
  endif()
endif()
