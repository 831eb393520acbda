# cmake -DGROFF=... -DPAGE=hextab.1 -DTEXT=hextab.txt -P render-text.cmake
# Renders the manual page as plain UTF-8 text without escape sequences or
# overstriking, with CR LF line ends. Any message from groff fails the build.
execute_process(
  COMMAND ${GROFF} -man -ww -Tutf8 -P-c -P-b -P-o -P-u ${PAGE}
  OUTPUT_VARIABLE rendered
  ERROR_VARIABLE problems
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT problems STREQUAL "")
  message(FATAL_ERROR "groff failed on ${PAGE} (status ${status}):\n${problems}")
endif()
string(REGEX REPLACE "\n+$" "\n" rendered "${rendered}")
string(REPLACE "\n" "\r\n" rendered "${rendered}")
file(WRITE ${TEXT} "${rendered}")
