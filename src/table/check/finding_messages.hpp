// The texts of the checker's findings about a place rather than a word: the
// end of the table, the limit, the byte order mark, a long line, a file
// that is no table. (A word's text is the word classifier's, a comment or
// address line's the line kind's, and the start's the table start's.)
#pragma once

#include <cstdint>
#include <string>

#include "table/check/table_shape.hpp"

namespace hextab::check {

// The last line has no line feed; the end of the text closed `last_byte`.
std::string no_final_line_feed_text(std::uint8_t last_byte);

std::string after_ctrl_z_text();

std::string too_long_text();

std::string utf_8_bom_text();

// A line of more characters than a piece holds, its columns shown
// `column_shift` less (after a byte order mark).
std::string long_line_text(std::uint64_t column_shift);

std::string no_table_text(const NoTable& no_table);

}  // namespace hextab::check
