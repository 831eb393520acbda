// The checker's walk over the text (TextWalk) and the reader's observer that
// drives it (Explainer): check_table reads a table through them, and the
// checkpointed check takes a walk up again where it left a line start.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "table/byte_search.hpp"
#include "table/byte_source.hpp"
#include "table/check/check_result.hpp"
#include "table/check/clean_chunks.hpp"
#include "table/check/finding.hpp"
#include "table/check/finding_messages.hpp"
#include "table/check/finding_outbox.hpp"
#include "table/check/table_shape.hpp"
#include "table/check/table_start.hpp"
#include "table/check/walk_place.hpp"
#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

inline bool only_separators(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (!is_separator(byte)) return false;
  }
  return true;
}

// The findings of the text, byte by byte where it needs explaining, and
// over clean chunks and counted lines where nothing can be found. Its steps:
// where the walk is and what goes on there (WalkPlace: the pieces, the word,
// the line's kind), what the start of the table says it is (TableStart),
// and the outbox where findings wait for their line (FindingOutbox).
class TextWalk {
 public:
  TextWalk(FindingSink& sink, CheckResult& result)
      : sink_(sink), result_(result), out_(sink, result.warnings, result.notes) {}

  check::LineKeeper& lines() { return out_.lines(); }
  const check::LineKeeper& lines() const { return out_.lines(); }
  check::TableStart& start() { return start_; }
  const check::TableStart& start() const { return start_; }
  bool wants_each() const { return sink_.wants_each(); }
  // The converter would refuse the table if it went on: no more is walked.
  bool limit_reached() const { return here_.pieces.limit_reached(); }
  // Keeps the line that the limit falls in, up to `end` in the stretch.
  void keep_limit_line(const std::uint8_t* end) {
    if (limit_line_kept_) return;
    out_.keep_line_to(end, here_.line);
    limit_line_kept_ = true;
  }

  // Whether the file is a table at all, decided before its first byte:
  // when it is none, its one finding replaces all but the limit's.
  void set_no_table(const NoTable& no_table) {
    no_table_ = no_table;
    if (!no_table.is_table()) out_.set_no_table();
    out_.set_usual_pairs(no_table.usual_pairs);
  }

  // The table as stored, when a UTF-16 table's finding is to carry it.
  void set_stored_table(std::span<const std::uint8_t> table) { out_.set_stored_table(table); }
  // Whether the table is UTF-16 (see TableStart::is_utf_16).
  bool is_utf_16() { return start_.is_utf_16(); }

  // Where a walk of its own may take this one up: the line and the line
  // reads completed before it, and the bytes before it as an address line's
  // own offset counts them (see data_bytes).
  struct LineStart {
    std::uint64_t line = 1;
    std::uint64_t line_reads = 0;
    std::uint64_t data_bytes = 0;
  };
  // The walk is at the start of a line after the first, in a table whose
  // start said plain text, short of the limit, with nothing of the line
  // taken and no finding waiting: all that the rest of the text makes of
  // the walk from here is told by line_start() and the file's NoTable.
  bool at_resumable_line_start() const {
    return start_.known() && start_.encoding() == Encoding::plain && here_.line > 1 &&
           here_.column == 0 && !here_.word.open() && !here_.note_pending &&
           !here_.line_kind.has_word() && !here_.pieces.dropping() && !limit_reached() &&
           !out_.waiting();
  }
  LineStart line_start() const {
    return {here_.line, here_.pieces.pieces_completed(), data_bytes()};
  }
  // Takes up, on a walk just made (after set_no_table), the walk that was
  // at `start` (see at_resumable_line_start).
  void resume(const LineStart& start) {
    start_.set_plain();
    out_.release_held(start.line);
    here_.line = start.line;
    here_.pieces.resume_at_line_start(start.line_reads);
    data_bytes_at_start_ = start.data_bytes;
  }

  // The text has ended; `ctrl_z_followed`: more than separators came after
  // the Ctrl-Z that ended it.
  void finish(bool ctrl_z_followed) {
    if (!start_.known()) settle_encoding();
    out_.release_whole_table(here_.line);
    const bool closes_at_end = here_.word.open() && here_.pieces.pair_waiting();
    const std::uint8_t last_byte = here_.pieces.pending_byte();
    const std::uint64_t end_column = here_.column + 1;
    if (here_.word.open()) end_word(closes_at_end);
    if (here_.column > 0) end_line();
    if (closes_at_end) {
      report(FindingKind::no_final_line_feed, here_.line, end_column, "no-final-line-feed",
             check::no_final_line_feed_text(last_byte));
    }
    if (ctrl_z_followed) {
      report(FindingKind::after_ctrl_z, here_.line, end_column, "after-ctrl-z",
             check::after_ctrl_z_text());
    }
    out_.keep_carried_line(here_.line);
  }

  // The table needs more line reads than the converter allows.
  void too_long() {
    if (!start_.known()) settle_encoding();
    out_.release_whole_table(here_.line);
    const bool reached = here_.pieces.limit_reached();
    const std::uint64_t line = reached ? here_.pieces.limit_line() : here_.line;
    const std::uint64_t column = reached ? here_.pieces.limit_column() : here_.column + 1;
    report(FindingKind::too_long, line, column, "too-long", check::too_long_text());
    if (limit_line_kept_) {
      out_.release_waiting();
    } else {
      out_.keep_carried_line(here_.line);
    }
  }

  // A read failed: the findings so far go out, with what is held of their
  // line.
  void stop() {
    out_.release_whole_table(here_.line);
    out_.keep_carried_line(here_.line);
  }

  using Encoding = check::TableStart::Encoding;

  // Nothing pending that a chunk of clean pairs could change.
  bool calm() const {
    if (!start_.known()) return false;
    // The line's end is to be seen: it is kept.
    if (out_.waiting() || (here_.line == 1 && start_.encoding() != Encoding::plain)) return false;
    if (here_.line == no_table_.line) return false;  // its end is to be seen
    return here_.calm();
  }

  // Takes the chunks at `chunks` that give no finding, as many as come in a
  // row; returns how many it took.
  std::size_t take_clean_chunks(const std::uint8_t* chunks, std::size_t count) {
    if (!calm()) return 0;
    return here_.take_clean_chunks(clean_chunks_, chunks, count, result_.bytes_from_words);
  }

  // While findings are only counted: takes the lines of pairs at `begin`,
  // when a line begins there with nothing pending; returns the bytes taken.
  std::size_t take_counted_lines(const std::uint8_t* begin, std::size_t size) {
    // (A file that is no table counts no finding of its words.)
    if (start_.encoding() != Encoding::plain || !no_table_.is_table() || out_.waiting() ||
        !here_.at_bare_line_start()) {
      return 0;
    }
    const check::PairLines taken = here_.take_pair_lines(begin, size, result_.bytes_from_words);
    if (taken.lines == 0) return 0;
    if (taken.lower_case > 0) {
      result_.warnings += taken.lower_case;
      sink_.counted({FindingKind::word, "lower-case", taken.lower_case, taken.lower_case});
    }
    return taken.size;
  }

  // The byte at `at`, in the stretch.
  void step(const std::uint8_t* at) {
    const std::uint8_t c = *at;
    if (!start_.known() && start_.take_text_byte(c, c == '\n' && out_.lines().ends_crlf(at))) {
      settle_encoding();
    }
    if (here_.pieces.begin_piece_if_full() && here_.word.open()) here_.word.mark_cut(here_.column);
    ++here_.column;
    const bool dropped = here_.pieces.dropping();
    const bool closes = here_.pieces.take(c, here_.line, here_.column);
    if (here_.ends_byte_order_mark(c)) {
      report(FindingKind::utf_8_bom, 1, here_.column + 1, "utf-8-bom", check::utf_8_bom_text());
      return;
    }
    if (c == '\n') {
      end_word(closes);
      end_line();
      out_.line_ended(at, here_.line);
      ++here_.line;
      here_.column = 0;
      return;
    }
    if (is_word_separator(c)) {
      end_word(closes);
    } else {
      word_byte(c, dropped);
    }
    if (here_.column == piece_capacity) {
      here_.note_pending = true;
      release_note();
    }
  }

 private:
  // A finding at `column` of `line` as stored.
  // `gives_bytes`, `bytes_before`: as Finding has them.
  void report(FindingKind kind, std::uint64_t line, std::uint64_t column, const char* code,
              std::string text, bool gives_bytes = false, std::uint64_t bytes_before = 0) {
    out_.report(kind, line, column - (line == 1 ? here_.bom_shift : 0), code, std::move(text),
                here_.line, gives_bytes, bytes_before);
  }

  // The bytes of the text so far but those of comment and address lines and
  // trailing comments, from the start of the table (a walk taken up at a
  // line start begins from that line's count).
  std::uint64_t data_bytes() const {
    return data_bytes_at_start_ + result_.bytes_from_words - unmeant_bytes_;
  }

  // Lets the findings held so far go out once the first bytes of the text
  // say that it is neither UTF-16 nor binary, or the one that a UTF-16 or a
  // binary table gets instead.
  void settle_encoding() {
    switch (start_.settle()) {
      case Encoding::binary: {
        Finding finding = check::finding_at(FindingKind::binary, 1, 1, "binary");
        finding.text = start_.binary_text();
        out_.replace_held(std::move(finding), here_.line);
        break;
      }
      case Encoding::plain:
        out_.release_held(here_.line);
        break;
      case Encoding::utf_16: {
        Finding finding = check::finding_at(FindingKind::utf_16, 1, 1, "utf-16");
        finding.text = start_.utf_16_text();
        out_.replace_held_by_whole_table(std::move(finding));
        break;
      }
      case Encoding::unknown:  // settle() always decides
        break;
    }
  }

  // (A UTF-8 byte order mark at the start gives the same bytes as without
  // it: it is no pair and no separator, and the piece it begins has room for
  // its line's first pair.)

  // `dropped`: a NUL before it dropped the rest of the piece.
  void word_byte(std::uint8_t c, bool dropped) {
    const bool begins = !here_.word.open();
    if (begins) here_.word.begin(here_.column, dropped, here_.pieces.nul_column());
    here_.line_kind.word_byte(c, begins, here_.column);
    here_.word.add(c);
    if (c == 0 && !dropped) here_.word.mark_nul();
  }

  // Ends the word going on, if any, at a separator or at the end of the
  // text; `gives`: it closed a pair.
  void end_word(bool gives) {
    if (!here_.word.open()) return;
    here_.word.end();
    here_.line_kind.word_ended();
    if (gives) ++result_.bytes_from_words;
    if (here_.line_kind.judged_whole()) {
      if (gives) here_.line_kind.gave(here_.pieces.pending_byte(), here_.word);
    } else if (!here_.word.clean(gives)) {
      // A finding that is only counted goes without its text.
      report(FindingKind::word, here_.line, here_.word.column(), here_.word.code(),
             sink_.wants_each()
                 ? here_.word.finding_text(gives, gives ? here_.pieces.pending_byte() : 0,
                                           here_.line_shift())
                 : std::string());
    }
    release_note();
  }

  void end_line() {
    if (here_.line == no_table_.line) {
      report(FindingKind::no_table, here_.line, no_table_.column + here_.line_shift(), "no-table",
             check::no_table_text(no_table_));
    }
    const FindingKind kind = here_.line_kind.finding_kind();
    const char* code = here_.line_kind.code();
    const std::uint64_t column = here_.line_kind.finding_column();
    const std::uint64_t unmeant = here_.line_kind.bytes();
    // The bytes before the line, of the lines that are neither comments
    // nor addresses: where an address line's own offset is.
    const std::uint64_t bytes_before = data_bytes() - unmeant;
    unmeant_bytes_ += unmeant;
    std::string warning = here_.line_kind.end();
    if (!warning.empty()) {
      report(kind, here_.line, column, code, std::move(warning), unmeant > 0,
             kind == FindingKind::address_line ? bytes_before : 0);
    }
    if (here_.note_pending) report_long_line();
  }

  // The note on a long line goes out once no finding at an earlier column of
  // the line can still come, so findings stay in the order of the text.
  void release_note() {
    if (!here_.note_pending) return;
    const bool waits =
        (here_.line_kind.judged_whole() && here_.line_kind.gives_before(piece_capacity)) ||
        (here_.word.open() && here_.word.column() < piece_capacity);
    if (!waits) report_long_line();
  }

  void report_long_line() {
    here_.note_pending = false;
    report(FindingKind::long_line, here_.line, piece_capacity, "long-line",
           check::long_line_text(here_.line_shift()));
  }

  FindingSink& sink_;
  CheckResult& result_;
  check::FindingOutbox out_;
  check::TableStart start_;
  NoTable no_table_;
  check::CleanChunkTaker clean_chunks_;
  bool limit_line_kept_ = false;
  // The bytes that comment and address lines and trailing comments gave,
  // and the data bytes before the line the walk was taken up at.
  std::uint64_t unmeant_bytes_ = 0;
  std::uint64_t data_bytes_at_start_ = 0;

  check::WalkPlace here_;
};

// The checker as the reader's observer: hands each stretch of text to the
// walk, its clean chunks and counted lines whole and the rest byte by byte,
// and what follows the Ctrl-Z that ends the text to the steps that want it.
class Explainer final : public TextObserver {
 public:
  Explainer(FindingSink& sink, CheckResult& result) : walk_(sink, result) {}

  void take(std::span<const std::uint8_t> text,
            std::span<const std::uint32_t> crlf_line_ends) override {
    walk_.lines().stretch_begins(text, crlf_line_ends);
    const std::uint8_t* at = text.data();
    std::size_t left = text.size();
    while (left >= 64 && !walk_.limit_reached()) {
      const bool counting = !walk_.wants_each();
      if (counting) {
        const std::size_t counted = walk_.take_counted_lines(at, left);
        at += counted;
        left -= counted;
      }
      const std::size_t clean = walk_.take_clean_chunks(at, left / 64);
      at += 64 * clean;
      left -= 64 * clean;
      if (left < 64) break;
      // Byte by byte: 64 bytes, or, while findings are only counted, on to
      // the end of a short line, where counted lines may go on.
      std::size_t stepped = 64;
      if (counting) {
        const std::uint8_t* line_feed = find_byte(at, at + std::min<std::size_t>(left, 256), '\n');
        if (line_feed != at + std::min<std::size_t>(left, 256)) {
          stepped = static_cast<std::size_t>(line_feed - at) + 1;
        }
      }
      // (Short of `stepped` when the limit is reached: the line kept for it
      // is the one the walk stopped in.)
      std::size_t steps = 0;
      for (; steps < stepped && !walk_.limit_reached(); ++steps) walk_.step(at + steps);
      at += steps;
      left -= steps;
    }
    if (!walk_.wants_each()) {
      const std::size_t counted = walk_.take_counted_lines(at, left);
      at += counted;
      left -= counted;
    }
    for (; left > 0 && !walk_.limit_reached(); --left) walk_.step(at++);
    if (walk_.limit_reached()) {
      // The converter refuses the table at this line, and reads no more.
      walk_.keep_limit_line(find_byte(at, text.data() + text.size(), '\n'));
    }
    walk_.lines().stretch_ends();
  }

  enum class AfterCtrlZ : std::uint8_t { no_ctrl_z, separators, text };

  void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) override {
    after_ctrl_z_ = only_separators(rest_of_block) ? AfterCtrlZ::separators : AfterCtrlZ::text;
    if (!walk_.start().known()) {
      walk_.start().take_stored({&ctrl_z, 1});
      walk_.start().take_stored(rest_of_block);
    }
    walk_.lines().carry_on({&ctrl_z, 1});
    walk_.lines().carry_on(rest_of_block);
  }
  // Whether the start of the table, to decide whether it is UTF-16 or
  // looks binary, wants the bytes after the Ctrl-Z that ended the text;
  // take_start() takes them.
  bool wants_start() const { return walk_.start().wants_more(); }
  void take_start(std::span<const std::uint8_t> bytes) { walk_.start().take_stored(bytes); }
  // What the block of the Ctrl-Z that ended the text held after it.
  AfterCtrlZ what_followed_ctrl_z() const { return after_ctrl_z_; }
  // The line that a Ctrl-Z ended the text in goes on past what was read.
  bool ctrl_z_line_goes_on() const { return walk_.lines().carried_wants_more(); }
  // Once the limit is reached: the rest of the line it fell in, as stored,
  // when the stretch that the walk stopped in ended before that line did: a
  // CR that the reader held back from that stretch (`held_cr`), then what
  // `source` reads on, as far as the line's end or the bound.
  void keep_limit_line_on(bool held_cr, ByteSource& source) {
    LineKeeper& lines = walk_.lines();
    if (!lines.kept_wants_more()) return;
    if (held_cr) lines.keep_on({&carriage_return, 1});
    std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
    while (lines.kept_wants_more()) {
      const ByteSource::Result got = source.read(buffer.data(), buffer.size());
      if (got.error != 0) break;  // what the converter never reads
      if (got.count == 0) {
        lines.end_kept();  // the table's last line
        break;
      }
      lines.keep_on({buffer.data(), got.count});
    }
  }

  // Bytes after the block of the Ctrl-Z, read for its line.
  void past_ctrl_z(std::span<const std::uint8_t> stored) { walk_.lines().carry_on(stored); }

  TextWalk& walk() { return walk_; }

 private:
  TextWalk walk_;
  AfterCtrlZ after_ctrl_z_ = AfterCtrlZ::no_ctrl_z;
};

}  // namespace hextab::check
