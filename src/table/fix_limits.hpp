// How much of a table a fix takes, and so how much of it the checker keeps
// and hands over with a finding: the fixer copies a longer line, or a larger
// UTF-16 table, as it is, so that memory stays bounded whatever the table
// holds.
#pragma once

#include <cstddef>

namespace hextab {

// Largest UTF-16 table that becomes ASCII: it is read whole before its
// first byte is written, since one character beyond ASCII keeps it as it is.
inline constexpr std::size_t longest_utf16_table = std::size_t{8} << 20;

// Longest line that is fixed: a longer one is copied as it is, so that
// memory stays bounded whatever the table holds.
inline constexpr std::size_t longest_fixed_line = std::size_t{1} << 20;

// The most bytes of a line before its line feed that a finding is handed:
// one more than the fixer fixes, so that a line cut here is too long to fix.
inline constexpr std::size_t longest_handed_line = longest_fixed_line + 1;

}  // namespace hextab
