# The CP437 glyph tables, generated at build time from Debian's console and terminal fonts by
# tools/glyphgen. A cross build takes the tables its native build made (DEMO_NATIVE_BUILD).
if(CMAKE_CROSSCOMPILING)
  target_sources(demo_machine PRIVATE ${DEMO_NATIVE_BUILD}/generated/machine/glyph_tables.cpp)
  return()
endif()

set(DEMO_TEXT_FONT /usr/share/consolefonts/Uni2-VGA16.psf.gz CACHE FILEPATH
    "8x16 font for text mode: the VGA face of console-setup-linux (PSF), or a PCF in CP437 order")
set(DEMO_TEXT_GAP_FONT /usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz CACHE FILEPATH
    "8x16 PCF font in the IBM-CP437 encoding for the CP437 codes the text font lacks (xfonts-terminus-dos)")
set(DEMO_TELETYPE_FONT /usr/share/consolefonts/Lat15-VGA8.psf.gz CACHE FILEPATH
    "8x8 PSF console font with a Unicode table for the teletype (console-setup-linux)")

foreach(font_file ${DEMO_TEXT_FONT} ${DEMO_TEXT_GAP_FONT} ${DEMO_TELETYPE_FONT})
  if(NOT EXISTS ${font_file})
    message(FATAL_ERROR "${font_file} is missing: install xfonts-terminus-dos and console-setup-linux")
  endif()
endforeach()

set(glyph_tables ${CMAKE_BINARY_DIR}/generated/machine/glyph_tables.cpp)
add_custom_command(
  OUTPUT ${glyph_tables}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/machine
  COMMAND glyphgen ${DEMO_TEXT_FONT} ${DEMO_TELETYPE_FONT} ${glyph_tables} ${DEMO_TEXT_GAP_FONT}
  DEPENDS glyphgen ${DEMO_TEXT_FONT} ${DEMO_TEXT_GAP_FONT} ${DEMO_TELETYPE_FONT}
  COMMENT "Generating the CP437 glyph tables")
target_sources(demo_machine PRIVATE ${glyph_tables})
