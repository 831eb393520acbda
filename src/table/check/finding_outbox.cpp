/*
 * Routes findings from report to the sink through the places where they wait: held_ while start_
 * is undecided, waiting_ while their line goes on, whole_table_ for one that needs the table read
 * to its end. What is not dropped on the way ends in hand_over, which counts it and attaches its
 * line. lines_ keeps one line at a time and kept_line_ says which, so a line has to be kept before
 * the findings on it are released.
 */
#include "table/check/finding_outbox.hpp"

namespace hextab::check {

Finding finding_at(FindingKind kind, std::uint64_t line, std::uint64_t column, const char* code) {
  Finding finding;
  finding.kind = kind;
  finding.line = line;
  finding.column = column;
  finding.code = code;
  return finding;
}

void FindingOutbox::report(FindingKind kind, std::uint64_t line, std::uint64_t column,
                           const char* code, std::string text, std::uint64_t line_now,
                           bool gives_bytes, std::uint64_t bytes_before) {
  if (start_ == Start::whole_table && kind != FindingKind::too_long) return;
  if (no_table_ && kind != FindingKind::too_long && kind != FindingKind::no_table) return;
  Finding finding = finding_at(kind, line, column, code);
  finding.text = std::move(text);
  finding.gives_bytes = gives_bytes;
  finding.bytes_before = bytes_before;
  if (start_ == Start::undecided) {
    held_.push_back({std::move(finding), {}, false});
  } else {
    emit(std::move(finding), line_now);
  }
}

void FindingOutbox::emit(Finding finding, std::uint64_t line_now) {
  if (finding.line == line_now) {
    waiting_.push_back(std::move(finding));
  } else {
    hand_over(finding);
  }
}

void FindingOutbox::release_held(std::uint64_t line_now) {
  start_ = Start::plain;
  for (HeldFinding& held : held_) {
    if (held.finding.line == line_now) {
      emit(std::move(held.finding), line_now);
    } else {
      // lines_ may have moved on to another line by now, so the copy that line_ended made is used.
      held.finding.stored_line = held.line;
      held.finding.line_goes_on = held.line_goes_on;
      hand_over(held.finding);
    }
  }
  drop_held();
}

void FindingOutbox::replace_held(Finding finding, std::uint64_t line_now) {
  start_ = Start::whole_table;
  // Goes straight to emit: with start_ at whole_table, report would refuse any kind but too_long.
  emit(std::move(finding), line_now);
  drop_held();
}

void FindingOutbox::replace_held_by_whole_table(Finding finding) {
  start_ = Start::whole_table;
  whole_table_ = std::move(finding);
  drop_held();
}

void FindingOutbox::drop_held() {
  // Once start_ has left undecided, nothing is pushed here again, so the storage is offered back
  // too.
  held_.clear();
  held_.shrink_to_fit();
}

void FindingOutbox::line_ended(const std::uint8_t* at, std::uint64_t line) {
  // Looking at the last held finding is enough as long as findings are reported in line order.
  const bool held_here = !held_.empty() && held_.back().finding.line == line;
  if (waiting_.empty() && !held_here && line != 1) return;
  keep_line_to(at, line);
  release_waiting();
  // The next line kept overwrites the text in lines_, so each finding held on this line takes its
  // own copy now.
  for (HeldFinding& held : held_) {
    if (held.finding.line != line) continue;
    held.line = lines_.kept();
    held.line_goes_on = lines_.kept_goes_on();
  }
  // The finding of a UTF-16 or a binary table, at 1:1, may come later.
  if (line == 1) {
    first_line_ = lines_.kept();
    first_line_goes_on_ = lines_.kept_goes_on();
  }
}

void FindingOutbox::keep_line_to(const std::uint8_t* end, std::uint64_t line) {
  lines_.keep_line_to(end);
  kept_line_ = line;
}

void FindingOutbox::keep_carried_line(std::uint64_t line) {
  lines_.keep_carried_line();
  kept_line_ = line;
  release_waiting();
}

void FindingOutbox::release_waiting() {
  for (Finding& finding : waiting_) hand_over(finding);
  waiting_.clear();
}

void FindingOutbox::release_whole_table(std::uint64_t line_now) {
  if (!whole_table_) return;
  Finding finding = std::move(*whole_table_);
  whole_table_.reset();
  finding.stored_table = stored_table_;
  if (kept_line_ != 1 && line_now == 1) {
    lines_.keep_carried_line();
    kept_line_ = 1;
  }
  hand_over(finding);
}

void FindingOutbox::hand_over(Finding& finding) {
  if (severity_of(finding.kind) == Severity::warning) {
    ++warnings_;
  } else {
    ++notes_;
  }
  if (finding.line == kept_line_) {
    finding.stored_line = lines_.kept();
    finding.line_goes_on = lines_.kept_goes_on();
  } else if (finding.line == 1 && finding.stored_line.empty()) {
    finding.stored_line = first_line_;
    finding.line_goes_on = first_line_goes_on_;
  }
  // Set here rather than in report, so a finding that waited carries the width known by now.
  finding.usual_pairs = usual_pairs_;
  sink_.found(finding);
}

}  // namespace hextab::check
