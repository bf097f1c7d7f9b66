# scripts/include-graph on small trees of its own, made here in WORK: a copy
# that is no checkout of its own (in the build tree, inside the project's
# checkout or not), read with git and with no git on the PATH. An include is
# found as the compiler finds it, beside the includer first; --most fails a
# tree with more arrows running back up.
# Run as: cmake -DSCRIPT=<include-graph> -DPYTHON=<python3> -DWORK=<folder> -P include_graph_check.cmake
foreach(variable SCRIPT PYTHON WORK)
  if(NOT ${variable})
    message(FATAL_ERROR "include_graph_check: ${variable} is not set")
  endif()
endforeach()

# The interpreter itself (not a wrapper that needs the PATH), and a PATH
# that holds no git.
execute_process(COMMAND ${PYTHON} -c "import sys; print(sys.executable)" OUTPUT_VARIABLE python
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(no_git ${WORK}/no-git-path)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${no_git})

# top/ includes high/ and, in angle brackets, low/; high/'s "low/a.h" is its
# own high/low/a.h, as the compiler reads it, not low/a.h: three rooms, two
# arrows.
set(tree ${WORK}/tree)
file(WRITE ${tree}/top/uses.cpp "#include \"high/uses.h\"\n#include <low/a.h>\n#include <stdint.h>\n")
file(WRITE ${tree}/high/uses.h "#include \"low/a.h\"\n")
file(WRITE ${tree}/high/low/a.h "")
file(WRITE ${tree}/low/a.h "")

set(failed "")
function(expect what path status first_line)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${path} ${python} ${SCRIPT} --root ${tree} --most 0
                  RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "\n.*" "" line "${out}")
  if(NOT got STREQUAL status OR NOT line STREQUAL first_line)
    string(APPEND failed "\n  ${what}: status ${got}, '${line}' (expected ${status}, '${first_line}')\n${err}")
    set(failed "${failed}" PARENT_SCOPE)
  endif()
endfunction()

expect("with git" "$ENV{PATH}" 0 "3 rooms on 2 floors, 2 arrows, 0 running back up")
expect("without git" "${no_git}" 0 "3 rooms on 2 floors, 2 arrows, 0 running back up")
# high/ including top/ as well: one of the two arrows runs back up.
file(WRITE ${tree}/high/up.cpp "#include \"top/t.h\"\n")
file(WRITE ${tree}/top/t.h "")
expect("a cycle" "$ENV{PATH}" 1 "3 rooms on 2 floors, 3 arrows, 1 running back up")

file(REMOVE_RECURSE ${WORK})
if(failed)
  message(FATAL_ERROR "include-graph:${failed}")
endif()
