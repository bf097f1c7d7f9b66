# One CTest test per case of an emulator suite's case script (Python):
#   add_emulator_cases(SCRIPT PREFIX LABEL TIMEOUT [ARGS ...] [PROPERTIES ...])
# asks `SCRIPT --list` for the case names at configure time (and configures
# again when the script changes), then adds PREFIX_NAME running
# `SCRIPT --build BUILD ARGS... --case NAME` under LABEL. The script's exit
# code 77 marks a skipped case; PROPERTIES are further test properties.
function(add_emulator_cases script prefix label timeout)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "ARGS;PROPERTIES")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list
                  OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    file(RELATIVE_PATH name ${PICSTUB_ROOT} ${script})
    message(FATAL_ERROR "${name} --list failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  string(REPLACE "\n" ";" cases "${cases}")
  foreach(case ${cases})
    add_test(NAME ${prefix}_${case}
             COMMAND ${Python3_EXECUTABLE} ${script} --build ${CMAKE_BINARY_DIR} ${arg_ARGS} --case ${case})
    set_tests_properties(${prefix}_${case} PROPERTIES LABELS ${label} TIMEOUT ${timeout} SKIP_RETURN_CODE 77
                         ${arg_PROPERTIES})
  endforeach()
endfunction()
