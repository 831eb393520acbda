// Where the checker's findings wait before they go to the sink, so that each
// goes out with its line as stored and in the order of the text: a finding
// on the line going on waits for the line's end; while the start of the
// table has not said what it is (TableStart), findings are held, with their
// lines once those end; a UTF-16 table's one finding waits for the whole
// table. Counts the warnings and notes handed over, into `warnings` and
// `notes`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table/check/finding.hpp"
#include "table/check/line_keeper.hpp"

namespace hextab::check {

// A finding with no text yet, at `column` (from 1) of `line`.
Finding finding_at(FindingKind kind, std::uint64_t line, std::uint64_t column, const char* code);

class FindingOutbox {
 public:
  FindingOutbox(FindingSink& sink, std::uint64_t& warnings, std::uint64_t& notes)
      : sink_(sink), warnings_(warnings), notes_(notes) {}

  // The stored text of the lines, from the stretches of the walk.
  LineKeeper& lines() { return lines_; }
  const LineKeeper& lines() const { return lines_; }

  // Findings wait for the end of the line going on.
  bool waiting() const { return !waiting_.empty(); }

  // A finding of `kind` at `column` of `line` (as shown, after a byte order
  // mark), while the walk is on `line_now`. Until the start of the table is
  // decided, findings are held; in a UTF-16 or a binary table, and in a file
  // that is no table, only the one finding of it and the limit's are kept.
  // `gives_bytes`, `bytes_before`: as Finding has them.
  void report(FindingKind kind, std::uint64_t line, std::uint64_t column, const char* code,
              std::string text, std::uint64_t line_now, bool gives_bytes = false,
              std::uint64_t bytes_before = 0);
  // The file is no table: its words' findings are not kept.
  void set_no_table() { no_table_ = true; }
  // Every finding carries the width of the table's usual line.
  void set_usual_pairs(std::uint32_t pairs) { usual_pairs_ = pairs; }

  // The start said plain text: the findings held go out (those on
  // `line_now` wait for its end).
  void release_held(std::uint64_t line_now);
  // It said binary: the table's one finding goes in their place.
  void replace_held(Finding finding, std::uint64_t line_now);
  // It said UTF-16: the table's one finding waits for the whole table (see
  // release_whole_table).
  void replace_held_by_whole_table(Finding finding);

  // Line `line` ends at the line feed at `at` in the stretch: it is kept
  // when findings wait for it or are held on it, and when it is the first
  // (whose whole-table finding may come later); the findings waiting go out.
  void line_ended(const std::uint8_t* at, std::uint64_t line);
  // Keeps line `line` up to `end` in the stretch, where the walk stops.
  void keep_line_to(const std::uint8_t* end, std::uint64_t line);
  // The text has ended, or a read failed, on line `line`: the line carried
  // is kept and the findings waiting go out.
  void keep_carried_line(std::uint64_t line);
  void release_waiting();

  // A UTF-16 table's one finding goes out once the table is read, with the
  // table as stored, from which its fix is made.
  void set_stored_table(std::span<const std::uint8_t> table) { stored_table_ = table; }
  void release_whole_table(std::uint64_t line_now);

 private:
  // One on `line_now`, the line going on, waits for its end.
  void emit(Finding finding, std::uint64_t line_now);
  void hand_over(Finding& finding);
  void drop_held();

  enum class Start : std::uint8_t { undecided, plain, whole_table };
  Start start_ = Start::undecided;
  bool no_table_ = false;
  std::uint32_t usual_pairs_ = 0;

  FindingSink& sink_;
  std::uint64_t& warnings_;
  std::uint64_t& notes_;
  LineKeeper lines_;
  std::vector<Finding> waiting_;  // on the line going on, for its end
  std::uint64_t kept_line_ = 0;   // the number of the line that lines_ kept last
  // A finding held until the start is decided, with its line once it ended.
  struct HeldFinding {
    Finding finding;
    std::string line;
    bool line_goes_on;
  };
  std::vector<HeldFinding> held_;
  std::string first_line_;  // as kept at its end, for the finding of the whole table
  bool first_line_goes_on_ = false;
  std::optional<Finding> whole_table_;  // until the table is read
  std::span<const std::uint8_t> stored_table_;
};

}  // namespace hextab::check
