# Every program and module the build links writes down the files its linker read, into
# linked/NAME.d (GNU ld's dependency file) or linked/NAME.trace (wasm-ld's --trace, which names
# each archive member it took): what tests/packaging/notices_test.py holds against the list of
# what each deliverable contains (packaging/notices/contents.txt).
set(DEMO_LINKED_DIR ${CMAKE_BINARY_DIR}/linked)
if(EMSCRIPTEN)
  # Emscripten takes no linker option that writes to a file: the link's own output is the list.
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_SOURCE_DIR}/packaging/notices/trace_link.sh ${DEMO_LINKED_DIR}")
else()
  file(MAKE_DIRECTORY ${DEMO_LINKED_DIR})
  add_link_options("LINKER:--dependency-file=${DEMO_LINKED_DIR}/$<TARGET_PROPERTY:NAME>.d")
endif()
