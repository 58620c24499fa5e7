# Writes a program's manual page from what its --help prints (cmake -P, at build time):
#   NAME         NAME - SUMMARY
#   SYNOPSIS     the usage lines that --help opens with
#   DESCRIPTION  the rest of --help, line for line
#   COMMANDS     with COMMANDS=ON, `PROGRAM COMMAND --help` for each command that the usage lines
#                name (`NAME STORE COMMAND ...`), in their order
#   SEE ALSO     SEE_ALSO(1)
# The help's lines are kept as they are (no filling), in a fixed-width font, so that the page
# reads as --help does.
#
# cmake -DPROGRAM=path -DNAME=dirtool -DSUMMARY=text -DCOMMANDS=ON|OFF -DSEE_ALSO=name
#       -DVERSION=1.3.0 -DOUTPUT=file -P manpage.cmake

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help RESULT_VARIABLE status OUTPUT_VARIABLE text
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help ended with ${status}: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# text as troff lines: a backslash is \e, a line that starts with . or ' is kept from being a
# request by \&.
function(troff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(help)
# The usage lines: from the first line to the first empty one.
string(FIND "${help}" "\n\n" end)
string(SUBSTRING "${help}" 0 ${end} usage)
math(EXPR rest_at "${end} + 2")
string(SUBSTRING "${help}" ${rest_at} -1 description)
string(REGEX REPLACE "^usage: " "" usage "${usage}")
string(REGEX REPLACE "\n +" "\n" usage "${usage}")

string(TOUPPER "${NAME}" title)
troff(usage "${usage}")
troff(description "${description}")
string(REPLACE "-" "\\-" summary "${SUMMARY}")
set(page ".TH ${title} 1 \"\" \"lookups ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.nf
.ft CR
${usage}
.ft R
.fi
.SH DESCRIPTION
.nf
.ft CR
${description}
.ft R
.fi
")

if(COMMANDS)
  string(REGEX MATCHALL "${NAME} [A-Z]+ [a-z]+" named "${help}")
  set(commands)
  foreach(line ${named})
    string(REGEX REPLACE ".* " "" command "${line}")
    list(APPEND commands ${command})
  endforeach()
  list(REMOVE_DUPLICATES commands)
  if(commands)
    string(APPEND page ".SH COMMANDS\n")
  endif()
  foreach(command ${commands})
    help_of(text ${command})
    troff(text "${text}")
    string(APPEND page ".SS ${command}\n.nf\n.ft CR\n${text}\n.ft R\n.fi\n")
  endforeach()
endif()

if(SEE_ALSO)
  string(APPEND page ".SH SEE ALSO\n.BR ${SEE_ALSO} (1)\n")
endif()
file(WRITE ${OUTPUT} "${page}")
