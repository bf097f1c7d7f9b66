# The libraries of the host tools, on top of cmake/picstub_libraries.cmake:
#   picstub_tools_base    reading and writing self-executing pictures,
#                         PNG output, making pictures (tools/lib/)
#   picstub_tools         with loading pictures (tools/lib/image_load* and
#                         what it calls), on top: what tests link
#   picexe_commands       every picexe command but main() (tools/picexe/);
#                         whoever links it supplies EMBEDDED_VIEWER
#   picstub_page_pixels   the web page's own scaling and JPEG decoding
#                         (web/src/page_scale.cpp, page_jpeg.cpp), built
#                         natively for their tests and fuzz target; the page
#                         compiles the same files with emscripten
#   picstub_fuzz_support  the fuzz targets' entries and inputs and the picexe
#                         commands in process (fuzz/), for the fuzz build and
#                         the tests that replay its findings
find_package(PNG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
# libimagequant from Debian's source package at the installed version,
# compiled as the web page compiles it (cmake/imagequant_from_source.cmake).
# -DPICSTUB_IMAGEQUANT_SOURCE=DIR names an unpacked copy instead of fetching.
include(${PICSTUB_ROOT}/cmake/imagequant_from_source.cmake)
if(NOT PICSTUB_IMAGEQUANT_SOURCE)
  set(PICSTUB_IMAGEQUANT_SOURCE ${CMAKE_BINARY_DIR}/debian-source/libimagequant)
  execute_process(COMMAND bash ${PICSTUB_ROOT}/scripts/fetch-debian-source libimagequant-dev ${PICSTUB_IMAGEQUANT_SOURCE}
    RESULT_VARIABLE IMAGEQUANT_FETCHED)
  if(NOT IMAGEQUANT_FETCHED EQUAL 0)
    message(FATAL_ERROR "libimagequant's source could not be fetched (scripts/fetch-debian-source)")
  endif()
endif()
imagequant_from_source(imagequant ${PICSTUB_IMAGEQUANT_SOURCE})
# Pictures of every kind are loaded and scaled by libvips: in
# tools/lib/image_load.cpp only. The making of a picture from its pixels
# (picture_maker, quantize, screen_fit, picture_file) does without it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips gmodule-2.0)
# Colours converted by a picture's ICC profile (tools/lib/colour_profile.cpp).
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# Where libvips keeps its loadable modules: picexe loads the HEIF and JPEG
# XL ones itself, when a file needs them.
pkg_get_variable(VIPS_LIBDIR vips libdir)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" VIPS_MAJOR_MINOR "${VIPS_vips_VERSION}")
set(PICSTUB_VIPS_MODULE_DIR "${VIPS_LIBDIR}/vips-modules-${VIPS_MAJOR_MINOR}")

file(GLOB PICSTUB_TOOL_SOURCES CONFIGURE_DEPENDS ${PICSTUB_ROOT}/tools/lib/*.cpp)
set(PICSTUB_IMAGE_SOURCES image_load.cpp image_input.cpp load_memory.cpp colour_profile.cpp)
list(TRANSFORM PICSTUB_IMAGE_SOURCES PREPEND ${PICSTUB_ROOT}/tools/lib/)
list(REMOVE_ITEM PICSTUB_TOOL_SOURCES ${PICSTUB_IMAGE_SOURCES})
# Everything but the loading of pictures, which alone needs libvips and its
# hundred libraries: picexe's commands link this, and picexe loads the
# picture loading (tools/image_module/) only when a command reads
# a picture. Position-independent, for that shared object.
add_library(picstub_tools_base STATIC ${PICSTUB_TOOL_SOURCES})
target_include_directories(picstub_tools_base PUBLIC ${PICSTUB_ROOT})
target_link_libraries(picstub_tools_base PUBLIC picstub_host PNG::PNG imagequant Threads::Threads)
target_compile_options(picstub_tools_base PRIVATE ${PICSTUB_EXACT_FLOAT_OPTIONS})
set_target_properties(picstub_tools_base PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(picstub_tools STATIC ${PICSTUB_IMAGE_SOURCES})
target_link_libraries(picstub_tools PUBLIC picstub_tools_base PkgConfig::VIPS PkgConfig::LCMS2)
target_compile_options(picstub_tools PRIVATE ${PICSTUB_EXACT_FLOAT_OPTIONS})
target_compile_definitions(picstub_tools PRIVATE PICSTUB_VIPS_MODULE_DIR="${PICSTUB_VIPS_MODULE_DIR}")
set_target_properties(picstub_tools PROPERTIES POSITION_INDEPENDENT_CODE ON)

file(GLOB PICEXE_COMMAND_SOURCES CONFIGURE_DEPENDS ${PICSTUB_ROOT}/tools/picexe/*.cpp)
list(REMOVE_ITEM PICEXE_COMMAND_SOURCES ${PICSTUB_ROOT}/tools/picexe/main.cpp)
add_library(picexe_commands STATIC ${PICEXE_COMMAND_SOURCES})
target_link_libraries(picexe_commands PUBLIC picstub_tools_base nlohmann_json::nlohmann_json)

find_package(JPEG REQUIRED)
add_library(picstub_page_pixels STATIC ${PICSTUB_ROOT}/web/src/page_scale.cpp ${PICSTUB_ROOT}/web/src/page_jpeg.cpp)
target_link_libraries(picstub_page_pixels PUBLIC picstub_tools JPEG::JPEG)

add_library(picstub_fuzz_support STATIC
  ${PICSTUB_ROOT}/fuzz/fuzz_entries.cpp ${PICSTUB_ROOT}/fuzz/fuzz_inputs.cpp
  ${PICSTUB_ROOT}/fuzz/picexe_in_process.cpp)
target_link_libraries(picstub_fuzz_support PUBLIC picexe_commands picstub_tools picstub_page_pixels)
