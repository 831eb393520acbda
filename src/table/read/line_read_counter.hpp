// Line reads of a text as it is stored, counted as the converter counts them
// for its limit, from bytes handed over in stretches split anywhere: CR LF
// reads as one LF, the first Ctrl-Z ends the text, and a line read ends
// after a LF or after its piece_capacity-th character (table_text.hpp).
// Counts only: it keeps no text, so that a table of any size is followed in
// a few bytes.
//
// It goes from line feed to line feed, where the reader goes from CR to CR
// (StoredText): the fixed table is counted a line at a time as it is
// written, and a search for CRs beside the one for line feeds costs a call
// a line, 3 % more instructions for the whole of --fix. What it counts by
// (a CR left out before a LF, a CR at a stretch's end held back) it takes
// from table_text.hpp, as the reader does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/byte_search.hpp"
#include "table/table_text.hpp"

namespace hextab {

class LineReadCounter {
 public:
  void take(const std::uint8_t* bytes, std::size_t size) {
    if (ended_ || size == 0) return;
    const std::uint8_t* end = bytes + size;
    if (const std::uint8_t* z = find_byte(bytes, end, ctrl_z); z != end) {
      end = z;
      ended_ = true;
    }
    const std::uint8_t* at = bytes;
    if (holding_cr_ && at < end) {
      // A CR that ended the stretch before is dropped only before a LF.
      holding_cr_ = false;
      if (!cr_is_dropped_before(*at)) add_characters(1);
    }
    while (at < end) {
      const std::uint8_t* line_end = find_byte(at, end, '\n');
      if (line_end == end) {
        auto characters = static_cast<std::size_t>(end - at);
        if (!ended_ && waits_for_next_byte(end[-1])) {
          holding_cr_ = true;
          --characters;
        }
        add_characters(characters);
        break;
      }
      add_characters(text_before_line_feed(at, line_end));
      ++pieces_completed_;  // the one the LF ends
      piece_length_ = 0;
      at = line_end + 1;
    }
  }

  // Line reads of the text so far, were it to end here (or where a Ctrl-Z
  // ended it): the one that meets the end included, and a CR held back
  // counted as the character it then is.
  std::uint64_t line_reads() const {
    const std::uint64_t held = holding_cr_ ? (piece_length_ + 1) / piece_capacity : 0;
    return pieces_completed_ + held + 1;
  }

 private:
  // A full piece and an empty one are the same to the count: the next
  // character begins a new piece either way.
  void add_characters(std::size_t count) {
    const std::uint64_t length = piece_length_ + count;
    pieces_completed_ += length / piece_capacity;
    piece_length_ = length % piece_capacity;
  }

  std::uint64_t piece_length_ = 0;  // characters of the current piece, below 99
  std::uint64_t pieces_completed_ = 0;
  bool holding_cr_ = false;
  bool ended_ = false;
};

}  // namespace hextab
