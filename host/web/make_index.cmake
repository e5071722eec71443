# Writes the page's index.html from its template and the scene list a native --list-scenes printed.
# cmake -DTEMPLATE=... -DSCENES=... -DOUT=... -P make_index.cmake
file(STRINGS ${SCENES} lines)
set(DEMO_SCENES "")
# The first line names the columns.
list(POP_FRONT lines)
foreach(line IN LISTS lines)
  # "  1  chapter1  feldex     0:00.02    0:00.02": the time in its chapter, then in the demo
  if(line MATCHES "^ *([0-9]+) +([a-z0-9-]+) +([A-Za-z0-9_-]+) +([0-9:.]+)( +([0-9:.]+))?$")
    set(at ${CMAKE_MATCH_4})
    if(CMAKE_MATCH_6)
      set(at ${CMAKE_MATCH_6})
    endif()
    string(APPEND DEMO_SCENES
           "    <li>${CMAKE_MATCH_1} <a href=\"?start=${CMAKE_MATCH_1}\">${CMAKE_MATCH_3}</a> <span>${CMAKE_MATCH_2} ${at}</span></li>\n")
  else()
    message(FATAL_ERROR "not a line of --list-scenes: '${line}'")
  endif()
endforeach()
if(DEMO_SCENES STREQUAL "")
  message(FATAL_ERROR "${SCENES} lists no scene")
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
