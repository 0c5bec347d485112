# Qt's translation tools read every entry of the window's texts table: lupdate, run over the
# window's sources, finds a message on each entry's line of TEXTS, and no entry is written in a form
# it cannot read.
#
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<src/ui> -DTEXTS=<texts.h> -DWORK_DIR=<dir> -P check_texts.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK_DIR})
set(ts ${WORK_DIR}/morvane.ts)
file(REMOVE ${ts})
execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations absolute ${SOURCE_DIR} -ts ${ts}
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT EXISTS ${ts})
  message(FATAL_ERROR "check_texts: lupdate failed: ${output}")
endif()
file(READ ${ts} catalogue)
get_filename_component(texts_name ${TEXTS} NAME)

# The lines on which lupdate found a message of the table.
set(extracted)
string(REGEX MATCHALL "filename=\"[^\"]*/${texts_name}\" line=\"[0-9]+\"" locations "${catalogue}")
foreach(location IN LISTS locations)
  string(REGEX REPLACE ".*line=\"([0-9]+)\"" "\\1" line "${location}")
  list(APPEND extracted ${line})
endforeach()

# Its lines, each behind a "|" so that an empty one stays an element of the list (a semicolon would
# split one, and a backslash at a line's end would join it to the next).
file(READ ${TEXTS} content)
string(REPLACE ";" "<semicolon>" content "${content}")
string(REPLACE "\\" "<backslash>" content "${content}")
string(REPLACE "\n" ";|" lines "|${content}")
set(number 0)
set(entries 0)
set(faults 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(NOT line MATCHES "^\\| *MORVANE_TEXT\\(")
    continue()
  endif()
  math(EXPR entries "${entries} + 1")
  string(SUBSTRING "${line}" 1 -1 line)
  if(NOT line MATCHES "^ *MORVANE_TEXT\\([A-Za-z0-9_]+, QT_TR_NOOP\\(\".*\"\\)\\)$")
    message("${TEXTS}:${number}: not in the form MORVANE_TEXT(name, QT_TR_NOOP(\"text\")): ${line}")
    math(EXPR faults "${faults} + 1")
  elseif(NOT number IN_LIST extracted)
    message("${TEXTS}:${number}: lupdate found no text: ${line}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(entries EQUAL 0)
  message(FATAL_ERROR "check_texts: no entries in ${TEXTS}")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "check_texts: ${faults} of ${entries} entries not extracted")
endif()
message("check_texts: ${entries} entries, all extracted")
