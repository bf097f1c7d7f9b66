# The viewer's core: every source of control/, picture/, adapters/ and
# palette/. The host build, the DOS build and the fuzz build all compile
# this one list; a new core source goes here.
get_filename_component(PICSTUB_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(PICSTUB_CORE_SOURCES
  ${PICSTUB_ROOT}/adapters/bank_select.cpp
  ${PICSTUB_ROOT}/adapters/detect.cpp
  ${PICSTUB_ROOT}/adapters/mode_setup.cpp
  ${PICSTUB_ROOT}/adapters/ports.cpp
  ${PICSTUB_ROOT}/control/switches.cpp
  ${PICSTUB_ROOT}/control/text_mode.cpp
  ${PICSTUB_ROOT}/control/texts.cpp
  ${PICSTUB_ROOT}/control/timed_wait.cpp
  ${PICSTUB_ROOT}/control/viewer.cpp
  ${PICSTUB_ROOT}/control/viewer_data.cpp
  ${PICSTUB_ROOT}/palette/fade.cpp
  ${PICSTUB_ROOT}/palette/palette_load.cpp
  ${PICSTUB_ROOT}/picture/draw.cpp
  ${PICSTUB_ROOT}/picture/layout.cpp
  ${PICSTUB_ROOT}/picture/scanline_decoder.cpp)
# The core is DOS code first: no exceptions and no RTTI on the host either.
set(PICSTUB_CORE_CXX_OPTIONS -fno-exceptions -fno-rtti)

# A core source left out of the list would only show as missing functions
# at some build's link: the configure step names it instead.
file(GLOB PICSTUB_CORE_FOUND CONFIGURE_DEPENDS
  ${PICSTUB_ROOT}/adapters/*.cpp ${PICSTUB_ROOT}/control/*.cpp
  ${PICSTUB_ROOT}/palette/*.cpp ${PICSTUB_ROOT}/picture/*.cpp)
foreach(found ${PICSTUB_CORE_FOUND})
  if(NOT found IN_LIST PICSTUB_CORE_SOURCES)
    message(FATAL_ERROR "${found} is a core source missing from cmake/core_sources.cmake")
  endif()
endforeach()
