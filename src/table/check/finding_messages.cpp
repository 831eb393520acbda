/*
 * Words the findings about a place in the table or the table as a whole. The functions keep no
 * state, and the limits they quote come from the table code's constants, so a text follows when a
 * limit changes.
 */
#include "table/check/finding_messages.hpp"

#include "table/check/finding_text.hpp"
#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

std::string no_final_line_feed_text(std::uint8_t last_byte) {
  return "the last line has no line feed: hextab still gives its last byte, " +
         hex_byte(last_byte) + ", but tools that need a line end after every pair drop it";
}

std::string after_ctrl_z_text() {
  return "a Ctrl-Z ends the table here: hextab reads nothing after it, yet more than spaces "
         "and line ends follow";
}

std::string too_long_text() {
  return "the table goes on past " + with_thousands(max_line_reads) +
         " line reads: hextab refuses it and writes nothing";
}

std::string utf_8_bom_text() {
  return "the table begins with a UTF-8 byte order mark: hextab gives the same bytes as "
         "without it, and the columns of this line count from after it";
}

std::string long_line_text(std::uint64_t column_shift) {
  // The limit is given in columns as shown: with a shift of 3 for the byte order mark, 98
  // characters become 95. The shift must not exceed longest_whole_line, or the unsigned
  // subtraction wraps.
  return "the line is longer than " + std::to_string(longest_whole_line - column_shift) +
         " characters: hextab reads it in pieces of " + std::to_string(piece_capacity) +
         (column_shift > 0 ? " bytes, the byte order mark counted" : "") +
         ", and a pair cut by the end of a piece is dropped";
}

std::string no_table_text(const NoTable& no_table) {
  std::string text = why_no_table(no_table) + ", so this is no table";
  // Tested first, as a code_line of 0 would also differ from a line counted from 1 and take the
  // other text; when the two are equal, nothing is added.
  if (no_table.code_line == 0) {
    text += " (this line is the first such)";
  } else if (no_table.code_line != no_table.line) {
    text += " (this line is the first that is not table text)";
  }
  text += ": its words are not checked one by one, and --fix leaves it as it is";
  return text;
}

}  // namespace hextab::check
