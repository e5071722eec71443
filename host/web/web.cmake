# The web build (under emcmake): the machine, the runtime, the chapters and the player for
# wasm, headless under node and as a page; the tools, the window and the tests stay native.
# A native build gives the generated glyph tables and the data set (DEMO_WEB_NATIVE_BUILD),
# and host/web/build_libraries.sh the wasm libopenmpt, libpng and zlib (DEMO_WEB_PREFIX).
set(DEMO_WEB_NATIVE_BUILD "" CACHE PATH "a native build folder: its generated glyph tables and its data set")
set(DEMO_WEB_PREFIX "" CACHE PATH "where host/web/build_libraries.sh put the wasm libraries")
foreach(needed DEMO_WEB_NATIVE_BUILD DEMO_WEB_PREFIX)
  if(NOT IS_DIRECTORY "${${needed}}")
    message(FATAL_ERROR "DEMO_WEB needs ${needed}: a folder (now '${${needed}}')")
  endif()
endforeach()
set(web_glyph_tables ${DEMO_WEB_NATIVE_BUILD}/generated/machine/glyph_tables.cpp)
set(web_data ${DEMO_WEB_NATIVE_BUILD}/data)
if(NOT EXISTS ${web_glyph_tables} OR NOT EXISTS ${web_data}/.stamp)
  message(FATAL_ERROR "${DEMO_WEB_NATIVE_BUILD} has no glyph tables or data set: build it natively first")
endif()

set(web_dir ${CMAKE_SOURCE_DIR}/host/web)
add_compile_options(-fexceptions "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${web_dir}/libc_gaps.h>")
add_link_options(-fexceptions)

add_library(web_openmpt INTERFACE)
target_include_directories(web_openmpt INTERFACE ${DEMO_WEB_PREFIX}/include)
target_link_libraries(web_openmpt INTERFACE ${DEMO_WEB_PREFIX}/lib/libopenmpt.a)
add_library(web_png INTERFACE)
target_include_directories(web_png INTERFACE ${DEMO_WEB_PREFIX}/include)
target_link_libraries(web_png INTERFACE ${DEMO_WEB_PREFIX}/lib/libpng16.a ${DEMO_WEB_PREFIX}/lib/libz.a)
# CLI11 is headers only; the copy keeps the rest of the system's include folder out of sight.
file(COPY /usr/include/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
add_library(web_cli11 INTERFACE)
target_include_directories(web_cli11 INTERFACE ${CMAKE_BINARY_DIR}/cli11)

add_subdirectory(${CMAKE_SOURCE_DIR}/os ${CMAKE_BINARY_DIR}/os)
file(GLOB machine_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machine/*.cpp)
add_library(demo_machine STATIC ${machine_sources} ${web_glyph_tables})
target_link_libraries(demo_machine PUBLIC demo_os PRIVATE web_openmpt)
target_link_libraries(demo_machine INTERFACE web_openmpt)

file(GLOB runtime_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/*.cpp)
add_library(demo_runtime STATIC ${runtime_sources})
target_link_libraries(demo_runtime PUBLIC demo_machine)

# The host as natively, less the window: the headless host, the files, the start.
file(GLOB host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/*.cpp ${CMAKE_SOURCE_DIR}/host/offline/*.cpp)
add_library(demo_host STATIC ${host_sources} ${web_dir}/no_spawn.c)
target_link_libraries(demo_host PUBLIC demo_runtime PRIVATE web_cli11 web_png)

# Under node the programs run headless only, on the files of the machine they run on.
add_library(web_node_host STATIC ${web_dir}/node_realtime.cpp)
target_link_libraries(web_node_host PUBLIC demo_host)
set(web_node_options -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB)

# A program's host is the headless one here; the real-time host under node is added below.
function(demo_link_host program)
  target_link_libraries(${program} PRIVATE demo_host)
endfunction()

add_subdirectory(chapter1)
add_subdirectory(chapter2)
add_subdirectory(chapter3)
add_subdirectory(player)
# The vectoriser's cost model is GCC's to weigh; clang vectorises that loop as it is.
set_source_files_properties(${CMAKE_SOURCE_DIR}/chapter1/drops.cpp DIRECTORY ${CMAKE_SOURCE_DIR}/chapter1
                            PROPERTIES COMPILE_OPTIONS "")
foreach(program chapter1 chapter2 chapter3 demo-player)
  target_link_libraries(${program} PRIVATE web_node_host)
  target_link_options(${program} PRIVATE ${web_node_options})
endforeach()

# The page: the player on the browser's host, its data set preloaded into the page's file
# system. Asyncify lets the script's waits give the main thread back to the browser; the
# libraries that never reach a wait (the module player, the command line, PNG and zlib) are
# left out of its instrumentation (asyncify_remove.json), a quarter of the page's code.
set(page_dir ${CMAKE_BINARY_DIR}/page)
add_executable(demo-page ${CMAKE_SOURCE_DIR}/player/main.cpp ${web_dir}/page_host.cpp)
target_link_libraries(demo-page PRIVATE chapter1_scenes chapter2_scenes chapter3_scenes demo_host)
set_target_properties(demo-page PROPERTIES OUTPUT_NAME demo RUNTIME_OUTPUT_DIRECTORY ${page_dir})
file(GLOB web_data_files ${web_data}/*)
list(FILTER web_data_files EXCLUDE REGEX "/\\.stamp$")
set(web_preload)
foreach(f ${web_data_files})
  get_filename_component(name ${f} NAME)
  list(APPEND web_preload "SHELL:--preload-file ${f}@/data/${name}")
endforeach()
target_link_options(demo-page PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_REMOVE=@${web_dir}/asyncify_remove.json -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
    "SHELL:-sEXPORTED_RUNTIME_METHODS=[callMain,FS]" -sFORCE_FILESYSTEM=1
    "SHELL:--pre-js ${web_dir}/page.js" ${web_preload})
set_property(TARGET demo-page APPEND PROPERTY LINK_DEPENDS ${web_dir}/page.js ${web_dir}/asyncify_remove.json ${web_data_files})

# The scene list as the native player prints it, for the page's start.
add_custom_command(
  OUTPUT ${page_dir}/index.html
  COMMAND ${DEMO_WEB_NATIVE_BUILD}/bin/demo-player --data ${web_data} --list-scenes > ${CMAKE_BINARY_DIR}/scenes.txt
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/index.html.in -DSCENES=${CMAKE_BINARY_DIR}/scenes.txt
          -DOUT=${page_dir}/index.html -P ${web_dir}/make_index.cmake
  DEPENDS ${web_dir}/index.html.in ${web_dir}/make_index.cmake ${DEMO_WEB_NATIVE_BUILD}/bin/demo-player
  COMMENT "Writing the page")
add_custom_target(web-page ALL DEPENDS ${page_dir}/index.html demo-page)
