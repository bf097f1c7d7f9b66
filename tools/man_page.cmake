# Writes picexe.1 with help2man: the page from `picexe --help` and
# `picexe --version`, a COMMANDS section with each command's --help, and
# the EXAMPLES and SEE ALSO of man_extra.h2m. The commands' help is kept
# within 72 columns, so that with the page's indentation it fits 80.
# cmake -DPICEXE=... -DHELP2MAN=... -DOUTPUT=... -P man_page.cmake
set(narrow ${CMAKE_COMMAND} -E env COLUMNS=72)
execute_process(COMMAND ${PICEXE} --help OUTPUT_VARIABLE top RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "picexe --help failed")
endif()
string(REGEX MATCH "Subcommands:\n(.*)" listing "${top}")
string(REGEX MATCHALL "\n  ([a-z]+) " words "\n${CMAKE_MATCH_1}")
set(include_text "[COMMANDS]\n")
foreach(word ${words})
  string(STRIP "${word}" command)
  execute_process(COMMAND ${narrow} ${PICEXE} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "picexe ${command} --help failed")
  endif()
  # roff: a backslash is \e; a line may not start with a dot or an apostrophe.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include_text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(READ ${CMAKE_CURRENT_LIST_DIR}/man_extra.h2m extra)
string(APPEND include_text "${extra}")
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(include_file ${folder}/picexe-commands.h2m)
file(WRITE ${include_file} "${include_text}")
execute_process(COMMAND ${narrow} ${HELP2MAN} --no-info --no-discard-stderr
                        --name "make, inspect and run self-executing DOS pictures"
                        --include ${include_file} --output ${OUTPUT} ${PICEXE}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed")
endif()
