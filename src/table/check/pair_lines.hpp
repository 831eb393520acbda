// A fast path for a check whose findings are past what a report shows, and
// are only counted: whole lines of nothing but pairs of digits in either
// case between spaces, none longer than a piece, are taken a line at a
// time instead of byte by byte. A pair in upper case gives its byte; one
// with a lower-case letter gives none and is one lower-case finding, which
// its fix (the pair in upper case) mends, as fix_table mends every such
// pair on a line like these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hextab::check {

struct PairLines {
  std::size_t size = 0;  // bytes taken, up to after the last line feed
  std::uint64_t lines = 0;
  std::uint64_t pairs = 0;       // in upper case: bytes given
  std::uint64_t lower_case = 0;  // pairs with a lower-case letter: findings
};

// The lines of pairs that begin at `begin`, as many as come in a row before
// `end`, at most `most_lines`; each ends in a line feed after at most 98
// characters.
PairLines take_pair_lines(const std::uint8_t* begin, const std::uint8_t* end,
                          std::uint64_t most_lines);

}  // namespace hextab::check
