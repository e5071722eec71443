# What a native build links, from Debian's packages through pkg-config and CMake's own finders.
# Every build kind defines the same demo:: names for what the programs link; the tools, the
# tests and the benchmarks, which only a native build has, find the rest here too.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CLI11 REQUIRED)
find_package(ZLIB REQUIRED)
add_library(demo::threads ALIAS Threads::Threads)
add_library(demo::cli11 ALIAS CLI11::CLI11)
add_library(demo::zlib ALIAS ZLIB::ZLIB)

# demo_pkg(NAME MODULE...): the pkg-config MODULEs as demo::NAME.
function(demo_pkg name)
  pkg_check_modules(demo_${name} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(demo::${name} ALIAS PkgConfig::demo_${name})
endfunction()
demo_pkg(sdl2 sdl2)
demo_pkg(openmpt libopenmpt)
demo_pkg(png libpng)
# The frames' PNGs deflated at several times zlib's speed (host/png.cpp).
demo_pkg(deflate libdeflate)
# The window's own ways with an X server: its connection to sleep on, scaling done by it.
demo_pkg(x11 x11 xext xrender)
# The tools' own: the pictures' painting, the fonts, the tunes and their instruments.
demo_pkg(cairo cairo)
demo_pkg(freetype freetype2)
demo_pkg(xmp libxmp)
demo_pkg(fluidsynth fluidsynth)
# Nothing a native program takes besides its host.
add_library(demo::program INTERFACE IMPORTED)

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
