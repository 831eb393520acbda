# cmake -DTABLE=t.hex -DOUTPUT=t.bin -P hextab-refused.cmake
#
# The conversion of the CMake package (hextab-config.cmake) runs
# `hextab-check -q -o OUTPUT TABLE` itself, and this only when hextab-check
# has refused TABLE, which leaves OUTPUT as it was: the bytes of the table's
# last clean state, if an earlier build made them, there for a later step or
# a person to take for those of this table. So they are removed now, and the
# step fails. OUTPUT is never removed before the conversion: hextab-check
# replaces it in one rename, and whatever reads it meanwhile reads a whole
# file.
file(REMOVE "${OUTPUT}")
message(FATAL_ERROR "hextab-check refused to convert ${TABLE}; ${OUTPUT} is removed")
