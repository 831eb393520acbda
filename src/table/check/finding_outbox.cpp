#include "table/check/finding_outbox.hpp"

namespace hextab::check {

void FindingOutbox::emit(Finding finding, std::uint64_t line_now) {
  if (finding.line == line_now) {
    waiting_.push_back(std::move(finding));
  } else {
    hand_over(finding);
  }
}

void FindingOutbox::release_held(std::uint64_t line_now) {
  for (HeldFinding& held : held_) {
    if (held.finding.line == line_now) {
      emit(std::move(held.finding), line_now);
    } else {
      held.finding.stored_line = held.line;
      held.finding.line_goes_on = held.line_goes_on;
      hand_over(held.finding);
    }
  }
  drop_held();
}

void FindingOutbox::drop_held() {
  held_.clear();
  held_.shrink_to_fit();
}

void FindingOutbox::line_ended(const std::uint8_t* at, std::uint64_t line) {
  const bool held_here = !held_.empty() && held_.back().finding.line == line;
  if (waiting_.empty() && !held_here && line != 1) return;
  keep_line_to(at, line);
  release_waiting();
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
  sink_.found(finding);
}

}  // namespace hextab::check
