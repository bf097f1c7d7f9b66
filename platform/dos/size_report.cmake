# Prints how much of the viewer's 9,274-byte area (image offsets 0x0336 to
# 0x276F) a linked real-mode program uses. Run with -DNM=... -DELF=...
# -DNAME=...; the link itself already refused a viewer that does not fit.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${ELF}")
endif()
foreach(name picstubViewerStart picstubCodeEnd picstubConstantsEnd picstubViewerEnd)
  string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${ELF} has no symbol ${name}")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR budget "0x2770 - 0x0336")
math(EXPR used "${picstubViewerEnd} - ${picstubViewerStart}")
math(EXPR free "${budget} - ${used}")
math(EXPR code "${picstubCodeEnd} - ${picstubViewerStart}")
math(EXPR constants "${picstubConstantsEnd} - ${picstubCodeEnd}")
math(EXPR variables "${picstubViewerEnd} - ${picstubConstantsEnd}")
math(EXPR end "${picstubViewerEnd}" OUTPUT_FORMAT HEXADECIMAL)
message(STATUS "${NAME}: ${used} of ${budget} bytes used, ${free} free "
               "(code ${code}, constants ${constants}, variables ${variables}; viewer ends at ${end})")
