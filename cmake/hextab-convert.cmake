# cmake -DCHECK=hextab-check -DOPTIONS="option..." -DTABLE=t.hex -DOUTPUT=t.bin
#       -P hextab-convert.cmake
#
# The build step of the CMake package (hextab-config.cmake): converts TABLE
# into OUTPUT with `hextab-check -q -o`, its findings in the build log. When
# hextab-check refuses the table, it leaves OUTPUT as it was, and this step
# then removes it and fails, so that no later step takes the bytes of an
# older table for those of this one. OUTPUT is never removed before: the
# conversion replaces it in one rename, and whatever reads it meanwhile
# reads a whole file.
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND ${CHECK} -q ${options} -o ${OUTPUT} -- ${TABLE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "hextab-check refused to convert ${TABLE} (status ${status}); "
                      "${OUTPUT} is removed")
endif()
