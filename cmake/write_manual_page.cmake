# Writes the manual page of one program with help2man, compressed as Debian keeps
# manual pages (gzip -9n: no name or time in the header, so that the same help gives
# the same bytes).
#
#   cmake -DHELP2MAN=help2man -DGZIP=gzip -DPROGRAM=path -DDESCRIPTION=text
#         -DPAGE=NAME.1.gz -P write_manual_page.cmake
get_filename_component(folder ${PAGE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(text ${PAGE}.tmp)
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${DESCRIPTION} --output=${text} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${text})
  message(FATAL_ERROR "help2man could not make the manual page of ${PROGRAM}")
endif()
execute_process(COMMAND ${GZIP} -9n -c ${text} OUTPUT_FILE ${PAGE}.gz.tmp RESULT_VARIABLE status)
file(REMOVE ${text})
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.gz.tmp)
  message(FATAL_ERROR "gzip could not compress the manual page of ${PROGRAM}")
endif()
file(RENAME ${PAGE}.gz.tmp ${PAGE})
