// The pieces the converter cuts the text into, followed byte by byte as its
// scanner follows them: a piece ends after a line feed or after its 99th
// character, a pair starts afresh in every piece, and a NUL drops the rest
// of its piece. Also where the line-read limit falls.
#pragma once

#include <cstdint>

#include "table/read/converter_stream.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

class PieceTracker {
 public:
  // When the piece before is full, the next byte begins a new one: a cut
  // falls before it. Returns whether one does.
  bool begin_piece_if_full() {
    if (state_.piece_length != piece_capacity) return false;
    state_.piece_length = 0;
    state_.pair = PairState::idle;
    return true;
  }

  // Follows the byte `c` at `line` and `column` (from 1); returns whether it
  // closes a pair.
  bool take(std::uint8_t c, std::uint64_t line, std::uint64_t column) {
    bool closes = false;
    PairState& pair = state_.pair;
    if (pair == PairState::rest_dropped) {
      if (c == '\n') pair = PairState::idle;
    } else if (c == 0) {
      pair = PairState::rest_dropped;
      nul_column_ = column;
    } else if (is_hex_digit(c)) {
      // A third digit drops the pair and begins nothing.
      pair = pair == PairState::idle        ? PairState::one_digit
             : pair == PairState::one_digit ? PairState::two_digits
                                            : PairState::idle;
      state_.pending_byte = static_cast<std::uint8_t>((state_.pending_byte << 4) | nibble_of(c));
    } else {
      closes = pair == PairState::two_digits && is_separator(c);
      pair = PairState::idle;
    }
    if (c == '\n') {
      state_.piece_length = 0;
      complete_piece(line + 1, 1);
    } else if (++state_.piece_length == piece_capacity) {
      complete_piece(line, column + 1);
    }
    return closes;
  }

  // After clean chunks: `lines` line feeds taken, `column` bytes of the
  // line so far, ending in `trailing_digits` digits (0, 1 or 2) that spell
  // `pending_byte`. Never where a NUL drops or the limit is reached.
  void skip_clean(std::uint64_t lines, std::uint64_t column, std::uint64_t trailing_digits,
                  std::uint8_t pending_byte) {
    state_.pieces_completed += lines;
    state_.piece_length = static_cast<std::uint32_t>(column);
    state_.pair = trailing_digits == 2   ? PairState::two_digits
                  : trailing_digits == 1 ? PairState::one_digit
                                         : PairState::idle;
    state_.pending_byte = pending_byte;
  }

  // A whole pair waits for its separator.
  bool pair_waiting() const { return state_.pair == PairState::two_digits; }
  // The byte that the last two digits spell, when a pair waits or closed.
  std::uint8_t pending_byte() const { return state_.pending_byte; }
  // A NUL dropped the rest of this piece, at nul_column().
  bool dropping() const { return state_.pair == PairState::rest_dropped; }
  std::uint64_t nul_column() const { return nul_column_; }

  std::uint64_t line_reads_left() const { return max_line_reads - state_.pieces_completed; }
  // Pieces completed so far: the line reads the text has taken.
  std::uint64_t pieces_completed() const { return state_.pieces_completed; }
  // At a line's start, nothing of it taken: as after `pieces` completed
  // pieces (short of the limit).
  void resume_at_line_start(std::uint64_t pieces) {
    state_ = ScanState{};
    state_.pieces_completed = pieces;
  }
  // The converter would refuse the table if it went on; where the read
  // that it never makes begins.
  bool limit_reached() const { return limit_reached_; }
  std::uint64_t limit_line() const { return limit_line_; }
  std::uint64_t limit_column() const { return limit_column_; }

 private:
  void complete_piece(std::uint64_t next_line, std::uint64_t next_column) {
    ++state_.pieces_completed;
    if (state_.pieces_completed >= max_line_reads && !limit_reached_) {
      limit_reached_ = true;
      limit_line_ = next_line;
      limit_column_ = next_column;
    }
  }

  // The scanner's own state: the pair, the piece and the pieces so far.
  ScanState state_;
  std::uint64_t nul_column_ = 0;
  bool limit_reached_ = false;
  std::uint64_t limit_line_ = 0;
  std::uint64_t limit_column_ = 0;
};

}  // namespace hextab::check
