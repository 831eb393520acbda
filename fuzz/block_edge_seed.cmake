# Writes the seed OUTPUT (cmake -DOUTPUT=... -P block_edge_seed.cmake): a
# clean table of about 300 KiB, more than one 256 KiB block, in CR LF lines
# of 16 pairs. The first block ends between a CR and its LF, so that a read
# of whole blocks crosses a block edge in the middle of a line end; the
# targets' other feeds cross it wherever they cut. It is made here rather
# than kept as a file of that size.
if(NOT OUTPUT)
  message(FATAL_ERROR "block_edge_seed.cmake: OUTPUT not given")
endif()

set(block_size 262144)
set(table_size 307200)
set(line_size 49)  # 16 pairs, 15 spaces, CR LF

set(digits 0 1 2 3 4 5 6 7 8 9 A B C D E F)
set(pairs "")
foreach(high IN LISTS digits)
  foreach(low IN LISTS digits)
    list(APPEND pairs "${high}${low}")
  endforeach()
endforeach()

# 256 different lines, taken in turn: line n holds the pairs n, n + 17, ...
set(lines "")
foreach(n RANGE 255)
  set(line "")
  foreach(j RANGE 15)
    math(EXPR value "(${n} + ${j} * 17) % 256")
    list(GET pairs ${value} pair)
    if(j EQUAL 0)
      set(line "${pair}")
    else()
      string(APPEND line " ${pair}")
    endif()
  endforeach()
  list(APPEND lines "${line}")
endforeach()

# A comment line first, as long as puts the CR of a data line at the last
# byte of the first block: the data lines start at `lead` bytes, and a
# line's CR is its byte 47.
math(EXPR lead "(${block_size} - 1 - 47) % ${line_size}")
if(lead LESS 4)
  math(EXPR lead "${lead} + ${line_size}")
endif()
set(comment "# a CR LF across the block edge")
string(LENGTH "${comment}" comment_size)
math(EXPR padding "${lead} - 2 - ${comment_size}")
if(padding LESS 0)
  math(EXPR lead "${lead} + ${line_size}")
  math(EXPR padding "${padding} + ${line_size}")
endif()
string(REPEAT "." ${padding} dots)
set(text "${comment}${dots}\r\n")

math(EXPR line_count "(${table_size} - ${lead}) / ${line_size}")
math(EXPR last_line "${line_count} - 1")
foreach(n RANGE ${last_line})
  math(EXPR which "${n} % 256")
  list(GET lines ${which} line)
  string(APPEND text "${line}\r\n")
endforeach()

file(WRITE "${OUTPUT}.part" "${text}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
