// The state of a scan, in a header of its own: the scanner's entry
// (hex_scanner.hpp) and each of its paths (scanner_internal.hpp) take it,
// and the entry takes the paths.
#pragma once

#include <cstdint>

namespace hextab {

enum class PairState : std::uint8_t {
  idle = 0,          // no digit pending
  one_digit = 1,     // one digit seen
  two_digits = 2,    // a whole pair seen, waiting for its separator
  rest_dropped = 3,  // a NUL ended the piece for the scanner
};

// Everything the scanner carries from one stretch of text to the next, so
// text may be handed over in blocks split anywhere.
struct ScanState {
  PairState pair = PairState::idle;
  // The last two digit values seen, high nibble first. Meaningful only in
  // one_digit (low nibble) and two_digits (both).
  std::uint8_t pending_byte = 0;
  // Characters of the current piece scanned so far, 0 to piece_capacity. At
  // piece_capacity the piece is full and the next character begins a new one.
  std::uint32_t piece_length = 0;
  // Pieces ended so far by a line feed or by reaching piece_capacity. The
  // text needs this many line reads, plus one that meets its end.
  std::uint64_t pieces_completed = 0;
};

}  // namespace hextab
