# Fails when a file under model/ includes anything of the project but the
# model's own headers: the software PC knows nothing of the viewer, the
# platform operations or their bindings, the tools, the tests or the fuzz
# support. Angle-bracket includes are the system's and are let through.
# Run as: cmake -DROOT=<source tree> -P check_model_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "check_model_includes: ROOT is not set")
endif()
file(GLOB model_files ${ROOT}/model/*)
if(NOT model_files)
  message(FATAL_ERROR "check_model_includes: no files under ${ROOT}/model")
endif()
set(allowed "^[ \t]*#[ \t]*include[ \t]*\"model/[^\"/]+\"")
set(broken "")
foreach(file ${model_files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    if(NOT line MATCHES "${allowed}")
      file(RELATIVE_PATH relative ${ROOT} ${file})
      string(APPEND broken "\n  ${relative}: ${line}")
    endif()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "model/ includes more than its own headers:${broken}")
endif()
list(LENGTH model_files count)
message(STATUS "model/: ${count} files, each includes only model/")
