# The demo's icon (packaging/icon/draw_icon.py), drawn into the build as it is configured, and
# again when its drawing changes: the Windows programs' resources, the desktop entry's icons and
# the page's favicon take it from DEMO_ICON_DIR.
find_program(DEMO_PYTHON3 python3 REQUIRED)
set(DEMO_ICON_DIR ${CMAKE_BINARY_DIR}/resources)
execute_process(COMMAND ${DEMO_PYTHON3} ${CMAKE_SOURCE_DIR}/packaging/icon/draw_icon.py ${DEMO_ICON_DIR}
    RESULT_VARIABLE demo_icon_drawn)
if(NOT demo_icon_drawn EQUAL 0)
  message(FATAL_ERROR "packaging/icon/draw_icon.py could not draw the icon")
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/icon/draw_icon.py)
