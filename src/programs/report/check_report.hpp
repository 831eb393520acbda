// What hextab-check prints: the findings and summary of each table, the
// record of a file it could not read or write, and after the last table the
// count of each code and the total of the run, in the format asked for. The
// report decides what every format shares, which findings are shown and
// counted, their fixes and the counts, and the format's writer
// (report_writer.hpp) how its lines say it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/report/code_choice.hpp"
#include "programs/report/report_stream.hpp"
#include "programs/report/report_writer.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

class FindingFixes;

struct ReportStyle {
  ReportFormat format = ReportFormat::text;
  // Every finding, not only the first findings_shown of a table (always in
  // a format that shows every one: SARIF).
  bool all = false;
  // Warnings only, the summary of a table that has one, and the total when
  // a table has one or could not be read.
  bool quiet = false;
  // --statistics: the count of each code after the last table, in place of
  // the findings and the summaries.
  bool statistics = false;
  bool source = false;  // text lines followed by the source line, a caret and the fix-it
  bool colour = false;  // text lines in colour, as gcc colours them
  FixOptions fixes;     // the fixes shown, as --fix would make them
  const CodeChoice* choice = nullptr;  // every finding when null
  // The run's writer, of `format` (make_report_writer): what every table's
  // report and every record of trouble go through.
  ReportWriter* writer = nullptr;
};

// Prints the findings of one table as they come, up to the cap, then its
// summary. One table's report at a time goes through the run's writer.
class TableReport final : public FindingSink {
 public:
  // Findings a table shows without ReportStyle::all.
  static constexpr std::uint64_t findings_shown = 100;

  // `table` as the platform gives names (UTF-8 on Windows): JSON has it as it
  // is, and text lines as diagnostics show names.
  TableReport(ReportStream& out, const std::string& table, ReportStyle style);
  ~TableReport();

  void found(const Finding& finding) override;
  // Past the cap, findings are only counted.
  bool wants_each() const override { return showing(); }
  void counted(const FindingCount& count) override;

  // The warning that the table gives `bytes` where `expected` were asked for.
  void wrong_byte_count(std::uint64_t bytes, std::uint64_t expected);

  // The line saying how many findings the cap left out, if it left any, and
  // the summary (which quiet leaves out for a table without warnings); the
  // counts, to the run's total.
  void summary(std::uint64_t bytes);

  // The chosen findings so far: what the summary counts and the status
  // follows.
  std::uint64_t warnings() const { return warnings_; }
  std::uint64_t notes() const { return notes_; }
  // Of those, the ones that --fix would mend, and the ones it would mend
  // with --unsafe-fixes too, which it was not given.
  std::uint64_t fixable() const { return fixable_; }
  std::uint64_t unsafe_fixable() const { return unsafe_fixable_; }

 private:
  // The one place that says whether findings can still be shown: not past
  // the cap (--all has none), and not under --statistics, which shows none.
  bool showing() const { return !style_.statistics && (style_.all || shown_ < findings_shown); }
  // Whether a chosen finding is shown (not a note under quiet, and while
  // showing()); counts the ones the cap leaves out.
  bool to_show(Severity severity);

  ReportStream& out_;
  ReportStyle style_;
  ReportWriter& writer_;
  // The fixes of findings, from the lines handed over with them.
  std::unique_ptr<FindingFixes> fixes_;
  std::uint64_t shown_ = 0;
  std::uint64_t left_out_ = 0;
  std::uint64_t warnings_ = 0;
  std::uint64_t notes_ = 0;
  std::uint64_t fixable_ = 0;
  CodeCounts codes_;  // only for --statistics
  std::uint64_t unsafe_fixable_ = 0;
};

// A table of the run told, and whether it could be read (with --fix:
// whether it was fixed), for the total.
void count_table(ReportStream& out, bool troubled);

// After the last table: with --statistics, the count of each code; after
// two or more tables, the total (under quiet, only when a table has a
// warning or could not be read).
void put_totals(ReportStream& out, const ReportStyle& style);

// The record of a file that could not be read or written, in the report's
// format (text has none: the line on standard error says it): in JSON
// {"type":"error","ROLE":NAME,"reason":REASON}, ROLE being "table" or
// "output"; for GitHub an ::error command; in SARIF a notification.
void put_error_record(ReportStream& out, const ReportStyle& style, const char* role,
                      const std::string& name, const std::string& reason);

}  // namespace hextab
