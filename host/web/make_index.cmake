# Writes the page's index.html from its template, the scene list a native --list-scenes printed
# and the trace of a native run, whose last line tells the demo's length.
# cmake -DTEMPLATE=... -DSCENES=... -DTRACE=... -DOUT=... -P make_index.cmake
file(STRINGS ${SCENES} lines)
set(DEMO_SCENES "")
# The first line names the columns.
list(POP_FRONT lines)
# The timeline's scenes: [number, name, chapter, seconds into the demo].
set(DEMO_TIMELINE "")
foreach(line IN LISTS lines)
  # "  1  chapter1  feldex     0:00.02    0:00.02": the time in its chapter, then in the demo
  if(line MATCHES "^ *([0-9]+) +([a-z0-9-]+) +([A-Za-z0-9_-]+) +([0-9:.]+)( +([0-9:.]+))?$")
    set(at ${CMAKE_MATCH_4})
    if(CMAKE_MATCH_6)
      set(at ${CMAKE_MATCH_6})
    endif()
    string(APPEND DEMO_SCENES
           "    <li>${CMAKE_MATCH_1} <a href=\"?start=${CMAKE_MATCH_1}\">${CMAKE_MATCH_3}</a> <span>${CMAKE_MATCH_2} ${at}</span></li>\n")
    set(entry "[${CMAKE_MATCH_1}, \"${CMAKE_MATCH_3}\", \"${CMAKE_MATCH_2}\"")
    string(REGEX MATCH "^([0-9]+):([0-9.]+)$" clock "${at}")
    math(EXPR minutes_s "${CMAKE_MATCH_1} * 60")
    # "08.33" is no number to a script in strict mode.
    string(REGEX REPLACE "^0+([0-9])" "\\1" seconds "${CMAKE_MATCH_2}")
    if(DEMO_TIMELINE)
      string(APPEND DEMO_TIMELINE ", ")
    endif()
    string(APPEND DEMO_TIMELINE "${entry}, ${minutes_s} + ${seconds}]")
  else()
    message(FATAL_ERROR "not a line of --list-scenes: '${line}'")
  endif()
endforeach()
if(DEMO_SCENES STREQUAL "")
  message(FATAL_ERROR "${SCENES} lists no scene")
endif()
# The run's last line, its exit, is at the demo's end.
file(STRINGS ${TRACE} trace_lines REGEX "\"op\":\"exit\"")
if(NOT trace_lines MATCHES "\"t_us\":([0-9]+)")
  message(FATAL_ERROR "${TRACE} has no exit line")
endif()
set(DEMO_LENGTH_US ${CMAKE_MATCH_1})
configure_file(${TEMPLATE} ${OUT} @ONLY)
