/*
 * Turns the old and new lines streaming in into hunk ranges, and those ranges into diff text. A
 * pass does both at once: writing_ holds the ranges found by the pass before and decides what goes
 * out, while plan gathers the ranges for the next pass in planned_. end_of_pass hands planned_
 * over to writing_ and restarts the line count, so the caller must feed the same lines again from
 * the first as long as it returns true.
 */
#include "table/fix/unified_diff.hpp"

#include <algorithm>
#include <cstring>

#include "table/fix/git_paths.hpp"

namespace hextab {
namespace {

// "START,COUNT" as a hunk header gives a range: a range of one line is its
// number alone, an empty one names the line before it.
std::string range(std::uint64_t start, std::uint64_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

// The lines of a fixed text, as the diff shows them: the last one may lack
// its line end.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
  // With no further line feed, find gives npos, which min cuts to the last index. An empty text
  // yields no line.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    each(text.substr(at, end - at));
    at = end;
  }
}

std::uint64_t lines_in(std::string_view text) {
  std::uint64_t lines = 0;
  for_each_line(text, [&](std::string_view) { ++lines; });
  return lines;
}

}  // namespace

// At least one hunk is held, because close_planned tests for a full window after adding one: a
// limit of 0 would never match and planned_ would grow without bound.
UnifiedDiff::UnifiedDiff(std::string_view name, ByteSink& out, std::size_t context,
                         std::size_t hunks_held)
    : name_(name),
      out_(out),
      context_(context),
      hunks_held_(std::max<std::size_t>(hunks_held, 1)) {}

void UnifiedDiff::put(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(out_.room(text.size()), text.data(), text.size());
  out_.add(text.size());
}

void UnifiedDiff::add_line(char mark, std::string_view line) {
  static constexpr std::string_view no_newline = "\n\\ No newline at end of file\n";
  const bool ended = line.ends_with('\n');
  const std::size_t size = 1 + line.size() + (ended ? 0 : no_newline.size());
  auto* out = reinterpret_cast<char*>(out_.room(size));
  out[0] = mark;
  if (!line.empty()) std::memcpy(out + 1, line.data(), line.size());
  if (!ended) std::memcpy(out + 1 + line.size(), no_newline.data(), no_newline.size());
  out_.add(size);
}

void UnifiedDiff::put_added() {
  put(added_);
  added_.clear();
}

void UnifiedDiff::line(std::string_view old_line, std::string_view new_text) {
  const bool unchanged =
      (old_line.data() == new_text.data() && old_line.size() == new_text.size()) ||
      old_line == new_text;
  if (!unchanged) changed_ = true;
  // Both calls need this line's number, so old_line_ moves on after them. A line wrapped into two
  // counts as one old and two new lines, which shifts the new numbers that follow.
  write_line(old_line_, unchanged ? ' ' : '-', old_line, new_text);
  plan(unchanged, unchanged ? 1 : lines_in(new_text));
  ++old_line_;
}

void UnifiedDiff::unchanged_part(std::string_view part, bool line_ends) {
  // in_part_ still tells of the part before, so write_part puts the leading space once for the
  // whole line.
  write_part(old_line_, part, line_ends);
  in_part_ = !line_ends;
  if (!line_ends) return;
  plan(true, 1);
  ++old_line_;
}

void UnifiedDiff::reencoded() {
  binary_ = true;
  changed_ = true;
}

void UnifiedDiff::plan(bool unchanged, std::uint64_t new_lines) {
  if (plan_from_ == 0 || plan_full_ || old_line_ < plan_from_) return;
  if (unchanged) {
    ++planned_new_line_;
    if (planning_hunk_ && unchanged_since_change_ == 2 * context_) {
      // Too far from the last change for the next to share this hunk.
      close_planned();
    } else if (planning_hunk_) {
      // Kept as context; past the first `context` lines they are also the
      // next change's context, should one come soon enough.
      ++hunk_.old_count;
      ++hunk_.new_count;
      if (++unchanged_since_change_ <= context_) return;
    }
    before_ = std::min<std::uint64_t>(before_ + 1, context_);
    return;
  }
  if (!planning_hunk_) {
    planning_hunk_ = true;
    hunk_.old_start = old_line_ - before_;
    hunk_.new_start = planned_new_line_ - before_;
    hunk_.old_count = hunk_.new_count = before_;
  }
  before_ = 0;
  ++hunk_.old_count;
  hunk_.new_count += new_lines;
  planned_new_line_ += new_lines;
  unchanged_since_change_ = 0;
}

void UnifiedDiff::close_planned() {
  if (unchanged_since_change_ > context_) {
    // Only the first `context` unchanged lines after the last change belong.
    const std::uint64_t dropped = unchanged_since_change_ - context_;
    hunk_.old_count -= dropped;
    hunk_.new_count -= dropped;
  }
  planned_.push_back(hunk_);
  hunk_ = {};
  planning_hunk_ = false;
  unchanged_since_change_ = 0;
  plan_full_ = planned_.size() == hunks_held_;
}

void UnifiedDiff::start_line(std::uint64_t number) {
  const Hunk& hunk = writing_[next_hunk_];
  if (number != hunk.old_start) return;
  // end_of_pass leaves header_written_ set, so the file names are written once however many passes
  // the hunks take.
  if (!header_written_) {
    put("--- " + diff_path("a/", name_) + "\n+++ " + diff_path("b/", name_) + "\n");
    header_written_ = true;
  }
  put("@@ -" + range(hunk.old_start, hunk.old_count) + " +" +
      range(hunk.new_start, hunk.new_count) + " @@\n");
}

void UnifiedDiff::write_line(std::uint64_t number, char mark, std::string_view old_line,
                             std::string_view new_text) {
  if (next_hunk_ == writing_.size() || number < writing_[next_hunk_].old_start) return;
  start_line(number);
  if (mark == ' ') {
    // A run of changed lines goes in as git writes it: its old lines, then
    // its new ones.
    put_added();
    add_line(' ', old_line);
  } else {
    add_line('-', old_line);
    for_each_line(new_text, [&](std::string_view line) {
      added_ += '+';
      added_.append(line);
      if (!line.ends_with('\n')) added_ += "\n\\ No newline at end of file\n";
    });
    if (added_.size() > longest_held_run) put_added();
  }
  end_line(number);
}

void UnifiedDiff::write_part(std::uint64_t number, std::string_view part, bool line_ends) {
  if (next_hunk_ == writing_.size() || number < writing_[next_hunk_].old_start) return;
  if (!in_part_) {
    start_line(number);
    put_added();
    put(" ");
  }
  put(part);
  if (!line_ends) return;
  if (!part.ends_with('\n')) put("\n\\ No newline at end of file\n");
  end_line(number);
}

void UnifiedDiff::end_line(std::uint64_t number) {
  const Hunk& hunk = writing_[next_hunk_];
  if (number != hunk.old_start + hunk.old_count - 1) return;
  // A hunk may end in a changed line, with no context line after it to send out the new lines
  // held.
  put_added();
  ++next_hunk_;
}

bool UnifiedDiff::end_of_pass() {
  // A change near the table's end has too few lines after it to close its hunk, so that is done
  // here, before planned_ is handed over.
  if (plan_from_ != 0 && !plan_full_ && planning_hunk_) close_planned();
  put_added();
  if (binary_) return false;
  writing_ = std::move(planned_);
  planned_.clear();
  next_hunk_ = 0;
  if (plan_full_ && !writing_.empty()) {
    const Hunk& last = writing_.back();
    plan_from_ = last.old_start + last.old_count;
    planned_new_line_ = last.new_start + last.new_count;
  } else {
    plan_from_ = 0;
  }
  plan_full_ = false;
  planning_hunk_ = false;
  hunk_ = {};
  before_ = 0;
  unchanged_since_change_ = 0;
  old_line_ = 1;
  in_part_ = false;
  return !writing_.empty();
}

}  // namespace hextab
