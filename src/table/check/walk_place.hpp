// Where the checker's walk is in the text, and what goes on there: the line
// and column, the pieces the converter cuts (PieceTracker), the kind of the
// line (LineKind), the word going on (WordClassifier), a long line's note
// waiting, a UTF-8 byte order mark at the start. The walk byte by byte moves
// it, and so do its two fast paths, which take clean chunks (CleanChunkTaker)
// and, while findings are only counted, lines of pairs (take_pair_lines) as
// if they had been followed byte by byte.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "table/check/clean_chunks.hpp"
#include "table/check/line_kind.hpp"
#include "table/check/pair_lines.hpp"
#include "table/check/piece_tracker.hpp"
#include "table/check/word_classifier.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

struct WalkPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 0;  // bytes of the line so far
  PieceTracker pieces;
  LineKind line_kind;
  WordClassifier word;
  bool note_pending = false;      // the line is long: its note waits for earlier findings
  std::uint64_t bom_matched = 0;  // leading bytes that match a UTF-8 byte order mark
  std::uint64_t bom_shift = 0;    // 3 once the first line began with one

  // How far columns of the line going on are shown left of where they are
  // stored: by the byte order mark on the first line.
  std::uint64_t line_shift() const { return line == 1 ? bom_shift : 0; }

  // After `c` was taken at `column`: whether it completes a UTF-8 byte
  // order mark at the start of the table. The line then reads as editors
  // show it, from after the mark: its word and kind begin afresh.
  bool ends_byte_order_mark(std::uint8_t c) {
    if (line != 1 || column != bom_matched + 1 || column > utf_8_byte_order_mark.size() ||
        c != static_cast<std::uint8_t>(
                 utf_8_byte_order_mark[static_cast<std::size_t>(column - 1)])) {
      return false;
    }
    if (++bom_matched != utf_8_byte_order_mark.size()) return false;
    word = WordClassifier{};
    line_kind = LineKind{};
    bom_shift = utf_8_byte_order_mark.size();
    return true;
  }

  // Nothing going on in the line that a chunk of clean pairs could change.
  bool calm() const {
    if (pieces.dropping() || note_pending || !line_kind.words_judged()) return false;
    return !word.open() || word.plain_digits();
  }

  // Takes the chunks at `chunks` that give no finding, as many as come in a
  // row (when calm()); returns how many, and adds the bytes they give to
  // `bytes_given`.
  std::size_t take_clean_chunks(CleanChunkTaker& taker, const std::uint8_t* chunks,
                                std::size_t count, std::uint64_t& bytes_given) {
    CleanRun run;
    run.trailing_digits = word.open() ? (pieces.pair_waiting() ? 2 : 1) : 0;
    run.column = column;
    run.pieces_left = pieces.line_reads_left();
    run.data_line = line_kind.has_word();
    const std::size_t taken = taker.take(chunks, count, run);
    assert(taken <= count);
    if (taken == 0) return 0;

    const std::uint8_t* end = chunks + 64 * taken;
    bytes_given += run.bytes;
    line += run.lines;
    column = run.column;
    pieces.skip_clean(run.lines, run.column, run.trailing_digits,
                      static_cast<std::uint8_t>((nibble_of(end[-2]) << 4) | nibble_of(end[-1])));
    line_kind.set_data(run.data_line);
    if (run.trailing_digits == 0) {
      if (word.open()) word.end();
    } else {
      word.resume_digits(run.column - run.trailing_digits + 1, end, run.trailing_digits);
    }
    return taken;
  }

  // A line begins here with nothing of it going on.
  bool at_bare_line_start() const {
    return line != 1 && column == 0 && !word.open() && !note_pending && !line_kind.has_word() &&
           !pieces.dropping() && !pieces.limit_reached();
  }

  // From a bare line start: takes the lines of pairs at `begin` (see
  // take_pair_lines), short of the limit, which is to be met byte by byte;
  // adds the bytes they give to `bytes_given`.
  PairLines take_pair_lines(const std::uint8_t* begin, std::size_t size,
                            std::uint64_t& bytes_given) {
    const PairLines taken =
        check::take_pair_lines(begin, begin + size, pieces.line_reads_left() - 1);
    if (taken.lines == 0) return taken;
    line += taken.lines;
    pieces.skip_clean(taken.lines, 0, 0, pieces.pending_byte());
    bytes_given += taken.pairs;
    return taken;
  }
};

}  // namespace hextab::check
