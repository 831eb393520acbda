// Line reads of a text as it is stored, counted as the converter counts them
// for its limit, from bytes handed over in stretches split anywhere: the
// text as the reader makes it (table_text.hpp), a line read ending after a
// LF or after its piece_capacity-th character. Counts only: it keeps no
// text, so that a table of any size is followed in a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/byte_search.hpp"
#include "table/table_text.hpp"

namespace hextab {

class LineReadCounter {
 public:
  void take(const std::uint8_t* bytes, std::size_t size) {
    text_.take(bytes, bytes + size,
               [this](const std::uint8_t* from, const std::uint8_t* to) { count_text(from, to); });
  }

  // Line reads of the text so far, were it to end here (or where a Ctrl-Z
  // ended it): the one that meets the end included, and a CR held back
  // counted as the character it then is.
  std::uint64_t line_reads() const {
    const std::uint64_t held = text_.holding_cr() ? (piece_length_ + 1) / piece_capacity : 0;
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

  void count_text(const std::uint8_t* at, const std::uint8_t* end) {
    while (at < end) {
      const std::uint8_t* line_feed = find_byte(at, end, '\n');
      add_characters(static_cast<std::size_t>(line_feed - at));
      if (line_feed == end) break;
      ++pieces_completed_;  // the one the LF ends
      piece_length_ = 0;
      at = line_feed + 1;
    }
  }

  StoredText text_;
  std::uint64_t piece_length_ = 0;  // characters of the current piece, below piece_capacity
  std::uint64_t pieces_completed_ = 0;
};

}  // namespace hextab
