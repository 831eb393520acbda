/*
 * Chooses, counts and caps the findings of a table and hands those to be shown to the format's
 * writer. Findings come singly through found() or, once wants_each() turns false, as sums through
 * counted(); both keep the same counters. summary() adds these to the run's totals, which the
 * stream holds, so it is called once a table, and put_totals() after the last.
 */
#include "programs/report/check_report.hpp"

#include "table/check/finding_text.hpp"
#include "table/fix/finding_fix.hpp"

namespace hextab {

// style.writer must not be null. The stream and the writer are held by reference and must outlive
// the report.
TableReport::TableReport(ReportStream& out, const std::string& table, ReportStyle style)
    : out_(out), style_(style), writer_(*style.writer) {
  // A writer may keep the stream and the name from here, as the GitHub one does, since finding()
  // and summary() give it neither.
  writer_.table(out, table, style_);
  if (writer_.shows_every_finding()) style_.all = true;
  // Every format counts the findings that have a fix.
  fixes_ = std::make_unique<FindingFixes>(style.fixes);
}

// Defined here because the header only declares FindingFixes, and unique_ptr needs the whole type
// to delete it.
TableReport::~TableReport() = default;

void TableReport::found(const Finding& finding) {
  if (style_.choice != nullptr && !style_.choice->chosen(finding.code, finding.gives_bytes)) {
    return;
  }
  const Severity severity = severity_of(finding.kind);
  // Looked up before to_show(), because a finding that is not shown still adds to the fixable
  // counts.
  FindingFix fix = fixes_->fix_of(finding);
  // An unsafe fix that --fix does not make is counted apart.
  const bool made = fix.fix && (fix.fix->safety() == FixSafety::safe || style_.fixes.unsafe);
  if (made) {
    ++fixable_;
  } else if (fix.fix) {
    ++unsafe_fixable_;
  }
  if (style_.statistics) codes_.add(finding.code, 1, made ? 1 : 0);
  if (!to_show(severity)) return;
  ShownFinding shown;
  shown.line = finding.line;
  shown.column = finding.column;
  shown.end_column = end_column_of(finding);
  shown.severity = severity;
  shown.kind = name_of(finding.kind);
  shown.code = finding.code;
  shown.text = finding.text;
  shown.no_fix = fix.no_fix;
  shown.fix = fix.fix ? &*fix.fix : nullptr;
  shown.line_goes_on = finding.line_goes_on;
  shown.table_bytes = finding.stored_table.size();
  if (writer_.wants_source_line()) shown.source_line = FindingFixes::line_of(finding);
  if (fix.fix && fix.fix->kind == FixKind::utf16) shown.fixed_table = fixes_->fixed_table();
  writer_.finding(shown);
}

void TableReport::wrong_byte_count(std::uint64_t bytes, std::uint64_t expected) {
  if (style_.choice != nullptr && !style_.choice->chosen("expect-bytes")) return;
  if (style_.statistics) codes_.add("expect-bytes", 1, 0);
  if (!to_show(Severity::warning)) return;
  const std::string text = check::wrong_byte_count(bytes, expected);
  ShownFinding shown;
  // The end column is one past the span, so 1 to 2 covers a single column; the GitHub writer gives
  // it as endColumn=1.
  shown.line = 1;
  shown.column = 1;
  shown.end_column = 2;  // of the whole table, which it has no word of
  shown.kind = "expect_bytes";
  shown.code = "expect-bytes";
  shown.text = text;
  writer_.finding(shown);
}

// Counts as well as decides, so it is called once for each chosen finding. With 103 warnings and
// the cap of 100, shown_ ends at 100 and left_out_ at 3. A note under quiet is in notes_ but in
// neither of those.
bool TableReport::to_show(Severity severity) {
  ++(severity == Severity::warning ? warnings_ : notes_);
  if (style_.quiet && severity == Severity::note) return false;
  if (!showing()) {
    ++left_out_;
    return false;
  }
  ++shown_;
  return true;
}

// Adds in one step what found() adds singly: 40 warnings, 10 of them fixable, put 40 in warnings_
// and left_out_ and 10 in fixable_.
void TableReport::counted(const FindingCount& count) {
  if (style_.choice != nullptr && !style_.choice->chosen(count.code)) return;
  const Severity severity = severity_of(count.kind);
  (severity == Severity::warning ? warnings_ : notes_) += count.count;
  fixable_ += count.fixable;
  if (style_.statistics) codes_.add(count.code, count.count, count.fixable);
  // Counted only once showing() is over: left out, as to_show() counts them.
  if (!(style_.quiet && severity == Severity::note)) left_out_ += count.count;
}

void TableReport::summary(std::uint64_t bytes) {
  RunTotals& totals = out_.totals();
  totals.warnings += warnings_;
  totals.notes += notes_;
  totals.fixable += fixable_;
  totals.unsafe_fixable += unsafe_fixable_;
  // Quiet chooses lines, never counts: the total is the same with it.
  if (warnings_ > 0 || notes_ > 0) ++totals.with_findings;
  if (style_.statistics) {
    totals.codes.add(codes_);
    return;
  }
  writer_.summary({.left_out = left_out_,
                   .counts_shown = !(style_.quiet && warnings_ == 0),
                   .bytes = bytes,
                   .warnings = warnings_,
                   .notes = notes_,
                   .fixable = fixable_,
                   .unsafe_fixable = unsafe_fixable_});
}

void count_table(ReportStream& out, bool troubled) {
  ++out.totals().tables;
  if (troubled) ++out.totals().not_read;
}

void put_totals(ReportStream& out, const ReportStyle& style) {
  const RunTotals& totals = out.totals();
  if (style.statistics) style.writer->statistics(out, totals.codes.sorted());
  // The statistics above are written even for a single table; the total needs two, and tables that
  // could not be read count towards them.
  if (totals.tables < 2) return;
  // Quiet says nothing of clean tables, nor of tables with notes alone.
  if (style.quiet && totals.warnings == 0 && totals.not_read == 0) return;
  style.writer->total(out, totals);
}

void put_error_record(ReportStream& out, const ReportStyle& style, const char* role,
                      const std::string& name, const std::string& reason) {
  style.writer->trouble(out, role, name, reason);
}

}  // namespace hextab
