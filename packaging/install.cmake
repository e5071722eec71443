# Installing the programs, the data set and their manual pages, in two parts, each a Debian
# package of its own (packaging/debian/make-debs.sh): the player and the chapters with the data
# set (component player), and demotool (component tools), whose libraries the player needs none
# of. `cmake --install build --strip` installs both, stripped.
include(GNUInstallDirs)
set(DEMO_PLAYER_PACKAGE demo-chapters)
set(DEMO_TOOLS_PACKAGE demo-chapters-tools)

# The programs look for the data set at ../share/demo/data beside themselves.
set(DEMO_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/demo/data)
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "the programs find their data at ../share/demo/data: keep the bin and share folders")
endif()

set(demo_programs demo-player chapter1 chapter2 chapter3 demotool)
# What each manual page says a program is.
set(demo-player_summary "the demo's three chapters one after another, in one window")
set(chapter1_summary "chapter one of the demo, with its music")
set(chapter2_summary "chapter two of the demo, with its music")
set(chapter3_summary "chapter three of the demo, with its music")
set(demotool_summary "encode, decode and preview the demo's data formats")
set(demo_player_programs demo-player chapter1 chapter2 chapter3)
install(TARGETS ${demo_player_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT player)
install(TARGETS demotool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# The window module, where the programs look for it (host/sdl/CMakeLists.txt).
if(TARGET demo_window)
  install(TARGETS demo_window LIBRARY DESTINATION ${DEMO_WINDOW_MODULE_DIR} COMPONENT player)
endif()
# The data set's own files only, as the data builder lists them: whatever else lies in the
# build's data folder (a recording made there, a trace) is not the data set.
install(CODE "
  file(STRINGS \"${DEMO_DATA_DIR}/.files\" demo_data_files)
  if(NOT demo_data_files)
    message(FATAL_ERROR \"no list of the data set in ${DEMO_DATA_DIR}/.files: build first\")
  endif()
  list(TRANSFORM demo_data_files PREPEND \"${DEMO_DATA_DIR}/\")
  file(INSTALL \${demo_data_files} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${DEMO_INSTALL_DATA_DIR}\")
" COMPONENT player)

if(DEMO_MAN_PAGES)
  # Each manual page is the program's own --help and --version, so the two never disagree,
  # with what --help does not say from packaging/man: the program's description, and for the
  # programs that play the demo its keys, exit status, data set and environment.
  find_program(HELP2MAN help2man REQUIRED)
  set(man_pages)
  foreach(program ${demo_programs})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(includes ${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m)
    if(NOT program STREQUAL "demotool")
      list(APPEND includes ${CMAKE_SOURCE_DIR}/packaging/man/programs.h2m)
    endif()
    list(TRANSFORM includes PREPEND "--include=" OUTPUT_VARIABLE include_options)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --output=${page} --name=${${program}_summary} ${include_options}
              $<TARGET_FILE:${program}>
      # Compressed without a time stamp, so that two builds give the same bytes.
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${includes}
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  foreach(page ${man_pages})
    set(component player)
    if(page MATCHES "/demotool\\.1\\.gz$")
      set(component tools)
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/demo-player.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT player)
# The desktop entry's icon, the demo's own, in the sizes a menu and a dock ask for.
include(${CMAKE_SOURCE_DIR}/cmake/icon.cmake)
foreach(size 32 48 256)
  install(FILES ${DEMO_ICON_DIR}/demo-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME demo-player.png COMPONENT player)
endforeach()

# Each part's copyright file, in Debian's machine-readable format: the demo's own licences and
# the notice of every third-party part compiled into its programs, from Debian's copyright
# files at build time (packaging/notices).
set(demo_notices ${CMAKE_SOURCE_DIR}/packaging/notices)
foreach(part player tools)
  set(deliverable deb)
  set(package ${DEMO_PLAYER_PACKAGE})
  if(part STREQUAL "tools")
    set(deliverable deb-tools)
    set(package ${DEMO_TOOLS_PACKAGE})
  endif()
  set(copyright ${CMAKE_BINARY_DIR}/notices/${package}/copyright)
  add_custom_command(
    OUTPUT ${copyright}
    COMMAND ${demo_notices}/make_notices.sh ${deliverable} deb-copyright ${copyright}
    DEPENDS ${demo_notices}/make_notices.sh ${demo_notices}/contents.txt ${CMAKE_SOURCE_DIR}/LICENSE
            ${CMAKE_SOURCE_DIR}/LICENSE-data
    COMMENT "Writing the copyright file of ${package}"
    VERBATIM)
  add_custom_target(notices_${part} ALL DEPENDS ${copyright})
  install(FILES ${copyright} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${part})
endforeach()
