# What the web build links: libopenmpt, libpng and zlib built for wasm by
# host/web/build_libraries.sh (DEMO_WEB_PREFIX), and CLI11's headers. There is no window,
# so neither SDL nor X11.
set(DEMO_WEB_PREFIX "" CACHE PATH "where host/web/build_libraries.sh put the wasm libraries")
if(NOT IS_DIRECTORY "${DEMO_WEB_PREFIX}")
  message(FATAL_ERROR "the web build needs DEMO_WEB_PREFIX: a folder (now '${DEMO_WEB_PREFIX}')")
endif()

# A program's end and the next scene unwind the demo thread as exceptions, which Emscripten
# leaves out unless asked; what its libc++ and musl lack is filled in before every source.
add_compile_options(-fexceptions "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/host/web/libc_gaps.h>")
add_link_options(-fexceptions)

add_library(demo::openmpt INTERFACE IMPORTED)
target_include_directories(demo::openmpt INTERFACE ${DEMO_WEB_PREFIX}/include)
target_link_libraries(demo::openmpt INTERFACE ${DEMO_WEB_PREFIX}/lib/libopenmpt.a)
add_library(demo::png INTERFACE IMPORTED)
target_include_directories(demo::png INTERFACE ${DEMO_WEB_PREFIX}/include)
target_link_libraries(demo::png INTERFACE ${DEMO_WEB_PREFIX}/lib/libpng16.a ${DEMO_WEB_PREFIX}/lib/libz.a)
# CLI11 is headers only; the copy keeps the rest of the system's include folder out of sight.
file(COPY /usr/include/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
add_library(demo::cli11 INTERFACE IMPORTED)
target_include_directories(demo::cli11 INTERFACE ${CMAKE_BINARY_DIR}/cli11)
# No threads: the page runs the demo on the browser's main thread, node headless.
add_library(demo::threads INTERFACE IMPORTED)
add_library(demo::program INTERFACE IMPORTED)
