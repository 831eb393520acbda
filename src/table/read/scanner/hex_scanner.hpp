// The conversion rule: text in, bytes out. Knows nothing of files.
//
// Text is cut into pieces the way the input is read: a piece ends after a
// line feed or after its 99th character. Inside a piece, every pair of
// upper-case hex digits that a separator (space, CR, LF) closes becomes one
// byte; a third digit drops the pair and begins nothing, so a run of 5 or 8
// digits gives the byte of its last two. Any other byte drops the pair, and a
// NUL drops the rest of its piece. Each piece starts afresh: no pair spans a
// cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "table/table_text.hpp"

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

// Room `out` must have for scanning `text_size` characters: at most one byte
// per three characters, plus slack that the fast path writes past the end.
constexpr std::size_t scan_capacity(std::size_t text_size) {
  return text_size / 3 + 72;
}

// Scans the next stretch of text (line ends already as single LFs) and writes
// the bytes it closes to `out`, which has room for scan_capacity(text.size()).
// Returns the number of bytes written.
std::size_t scan_text(std::span<const std::uint8_t> text, ScanState& state, std::uint8_t* out);

// The end of the text closes a pair like a line end would, so a last line
// without its line feed keeps its last byte. Writes at most one byte.
std::size_t finish_text(ScanState& state, std::uint8_t* out);

}  // namespace hextab
