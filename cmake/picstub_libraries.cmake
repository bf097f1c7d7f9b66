# The host libraries of picstub, shared by the main build, the fuzz build
# and any other host build (the web page):
#   picstub_model  the software PC (model/): knows nothing of the
#                  viewer and links on its own
#   picstub_core   the viewer's core (cmake/core_sources.cmake)
#   picstub_host   the platform operations on the model, the session and
#                  the program run (platform/host/): core + model
# A build may set compile options on these targets after including this file.
include(${CMAKE_CURRENT_LIST_DIR}/core_sources.cmake)

file(GLOB PICSTUB_MODEL_SOURCES CONFIGURE_DEPENDS ${PICSTUB_ROOT}/model/*.cpp)
add_library(picstub_model STATIC ${PICSTUB_MODEL_SOURCES})
target_include_directories(picstub_model PUBLIC ${PICSTUB_ROOT})

add_library(picstub_core STATIC ${PICSTUB_CORE_SOURCES})
target_include_directories(picstub_core PUBLIC ${PICSTUB_ROOT})
target_compile_options(picstub_core PRIVATE ${PICSTUB_CORE_CXX_OPTIONS})

file(GLOB PICSTUB_HOST_SOURCES CONFIGURE_DEPENDS ${PICSTUB_ROOT}/platform/host/*.cpp)
add_library(picstub_host STATIC ${PICSTUB_HOST_SOURCES})
target_include_directories(picstub_host PUBLIC ${PICSTUB_ROOT})
target_link_libraries(picstub_host PUBLIC picstub_core picstub_model)
# The core calls the platform operations that picstub_host implements, and
# picstub_host runs the core: the two static libraries link as one group.
target_link_libraries(picstub_core INTERFACE picstub_host)
