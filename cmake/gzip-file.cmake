# cmake -DGZIP=gzip -DINPUT=file -DOUTPUT=file.gz -P gzip-file.cmake
# Compresses INPUT with gzip -9n: the best compression, and neither the
# file's name nor its time inside, so the same input always gives the same
# bytes (as Debian asks of manual pages and changelogs).
execute_process(
  COMMAND ${GZIP} -9n -c ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  ERROR_VARIABLE problems
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT} (status ${status}):\n${problems}")
endif()
