// A check of a text that changes a part at a time, as an editor's does,
// whose findings are always check_text's on the whole text as it is now:
// the same findings, in the same order, with the same counts.
//
// The text comes as parts: runs of whole lines (each part but the last ends
// just after a line feed), each with an id that names its bytes, so that a
// part whose id the last check saw holds the same bytes as then. The walk
// notes its place at each part's end where it is at a resumable line start
// (TextWalk::at_resumable_line_start): from there, what the walk makes of
// the next part depends only on that part, the line and line reads it
// starts at, and the file's shape (NoTable). So a stretch of the walk is
// kept per part, with its findings and counts, and a check walks again
// from the place before the first part that changed, and stops at the first
// place past the change where the old stretches can take over: their
// findings move by the change's line delta, and the line reads they start
// at by its delta of reads.
//
// What depends on more than a part is walked again when a change touches
// it: the start of the text, until the walk first reaches a resumable line
// start (the UTF-16, binary and byte order mark decisions, held findings);
// the file's shape, decided again from its first 64 KiB each time, and when
// it changed the whole text; and the last stretch, from the last resumable
// line start to the end (the end of the text and its table-wide findings,
// a Ctrl-Z and what follows it), which the stretches that take over after a
// change include, moved, unless the limit on line reads ended the walk
// there. A stretch whose line reads would now reach the limit is walked
// again from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "table/check/check_result.hpp"
#include "table/check/table_shape.hpp"
#include "table/check/text_check.hpp"

namespace hextab {

struct TextPart {
  std::uint64_t id = 0;
  std::span<const std::uint8_t> bytes;
};

class CheckpointedCheck {
 public:
  // Checks the text made of `parts`, in order, walking only what the
  // change since the last check needs; the parts' bytes are read only
  // during the call.
  void check(std::span<const TextPart> parts);

  const CheckResult& result() const { return result_; }
  // Each finding (a const TextFinding&), in the order of the text; a visit
  // that returns a bool stops them when it returns false.
  template <typename Visit>
  void for_each_finding(Visit&& visit) const {
    for (const Stretch& stretch : stretches_) {
      for (const TextFinding& finding : stretch.findings) {
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const TextFinding&>, bool>) {
          if (!visit(finding)) return;
        } else {
          visit(finding);
        }
      }
    }
  }
  std::vector<TextFinding> findings() const;
  // How many findings there are, counted by the stretch.
  std::size_t finding_count() const;
  // The findings on lines [first, last], in the order of the text: a
  // stretch holds the findings of the lines it walked, so only those that
  // reach the lines are looked through, and the last, which holds the
  // table-wide findings too.
  template <typename Visit>
  void for_each_finding_on_lines(std::uint64_t first, std::uint64_t last, Visit&& visit) const {
    for (std::size_t s = 0; s < stretches_.size(); ++s) {
      const Stretch& stretch = stretches_[s];
      const bool is_last = s + 1 == stretches_.size();
      if (!is_last && stretch.end.line <= first) continue;
      if (!is_last && stretch.start.line > last) {
        s = stretches_.size() - 2;  // on to the last
        continue;
      }
      for (const TextFinding& finding : stretch.findings) {
        if (finding.line >= first && finding.line <= last) visit(finding);
      }
    }
  }

  // Where a line (from 1, as findings count lines: at line feeds) begins
  // in the parts of the last check: the part, and the offset in it; past
  // the last line, the end of the last part.
  struct LinePlace {
    std::uint64_t line = 0;  // 0: none found yet
    std::size_t part = 0;
    std::size_t offset = 0;
  };
  // Line `line`'s place, looked for from `after` when that is a place
  // found before for an earlier line, near enough (findings come in the
  // order of the text).
  LinePlace place_of_line(std::span<const TextPart> parts, std::uint64_t line,
                          LinePlace after) const;
  LinePlace place_of_line(std::span<const TextPart> parts, std::uint64_t line) const;
  // The line that byte `offset` of part `part` is on, in the parts of the
  // last check.
  std::uint64_t line_at(std::span<const TextPart> parts, std::size_t part,
                        std::size_t offset) const;

  // Bytes of text the last check walked, for the tests and the benchmarks.
  std::uint64_t walked_bytes() const { return walked_bytes_; }

 private:
  struct LineStart {
    std::uint64_t line = 1;
    std::uint64_t line_reads = 0;
    std::uint64_t data_bytes = 0;  // before the line, as an address's own offset counts them
  };
  // The walk over parts [first_part, first_part + parts), from `start`:
  // the first stretch from the text's start, the last one to the end.
  struct Stretch {
    std::size_t first_part = 0;
    std::size_t parts = 0;
    LineStart start;
    LineStart end;  // where the next one starts; for the last, where the text ends
    std::uint64_t warnings = 0;
    std::uint64_t notes = 0;
    std::uint64_t bytes_from_words = 0;
    std::vector<TextFinding> findings;
  };
  // The stretches of the check before, and where they may take over: at
  // the start of one of them in the parts that no change touched.
  struct Takeover {
    std::vector<Stretch> old;
    std::vector<std::size_t> old_stretch_at;  // of each old part: the stretch it begins
    std::size_t tail_begin = 0;               // the first new part of the untouched tail
    std::size_t old_part_count = 0;
    std::size_t part_count = 0;
    bool old_too_long = false;
    bool to_the_end = false;  // the old stretches were taken to the text's end
  };

  // Walks on from the end of the stretches kept (the text's start when
  // none), adding stretches, to the text's end; or, when `takeover` says
  // that the old stretches take over at a place it reaches, adds them and
  // returns true.
  bool walk(std::span<const TextPart> parts, Takeover* takeover);
  bool take_over(Takeover& takeover, std::size_t part, const LineStart& place);
  void total();

  std::vector<std::uint64_t> ids_;  // of the parts last checked
  NoTable no_table_;
  bool checked_ = false;
  bool too_long_ = false;
  std::vector<Stretch> stretches_;
  CheckResult result_;
  std::uint64_t walked_bytes_ = 0;
};

}  // namespace hextab
