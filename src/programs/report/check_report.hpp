// What hextab-check prints: the findings and summary of each table, as text
// lines in the form compilers use, as JSON Lines, as GitHub workflow
// commands or as one SARIF log, and the record of a file it could not read
// or write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/check/fix_command.hpp"
#include "programs/report/code_choice.hpp"
#include "programs/report/report_stream.hpp"
#include "table/check/table_check.hpp"

namespace hextab {

enum class ReportFormat : std::uint8_t {
  text,    // FILE:LINE:COLUMN: warning: TEXT [CODE], and a summary line
  json,    // JSON Lines: each finding, then a summary
  github,  // a workflow command a line (::warning file=...::TEXT), summaries as ::notice
  sarif,   // one SARIF 2.1.0 log for the whole run, written by SarifLog
};

// --format=NAME: "text", "json", "github" or "sarif".
std::optional<ReportFormat> report_format_named(std::string_view name);

class SarifLog;
class ReportStream;

struct ReportStyle {
  ReportFormat format = ReportFormat::text;
  // Every finding, not only the first findings_shown of a table (always in
  // SARIF: code scanning would lose the rest without a word).
  bool all = false;
  bool quiet = false;   // warnings only, and the summary of a table that has one
  bool source = false;  // text lines followed by the source line, a caret and the fix-it
  bool colour = false;  // text lines in colour, as gcc colours them
  FixOptions fixes;     // the fixes shown, as --fix would make them
  const CodeChoice* choice = nullptr;  // every finding when null
  SarifLog* sarif = nullptr;           // where the results go, for ReportFormat::sarif
};

// The SARIF 2.1.0 log of one run: the tool and its rules (a rule a code),
// each finding a result, each file that could not be read a notification.
// Written as it goes, so that a run of millions of results holds none: a
// line with the tool and its rules, a line for each result, and when the
// run ends a line with the invocation, which ends the log.
class SarifLog {
 public:
  explicit SarifLog(std::string version) : version_(std::move(version)) {}

  // One result, a JSON object.
  void add_result(ReportStream& out, std::string_view result);
  // A file that could not be read or written: a notification at level
  // error, which also makes the run unsuccessful.
  void add_failure(const std::string& name, const std::string& reason);

  // The rest of the log (all of it when it has no result).
  void finish(ReportStream& out);

 private:
  void start(ReportStream& out);

  std::string version_;
  bool started_ = false;
  bool has_results_ = false;
  std::vector<std::string> notifications_;
  bool failed_ = false;
};

// A table's name as a URI reference: a relative one for a relative name,
// file:///... for an absolute one; reserved and non-ASCII bytes as %XX.
std::string uri_of_name(const std::string& name);

// Prints the findings of one table as they come, up to the cap, then its
// summary.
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
  // the summary (which quiet leaves out for a table without warnings).
  void summary(std::uint64_t bytes);

  // The chosen findings so far: what the summary counts and the status
  // follows.
  std::uint64_t warnings() const { return warnings_; }
  std::uint64_t notes() const { return notes_; }
  // Of those, the ones that --fix would mend.
  std::uint64_t fixable() const { return fixable_; }

 private:
  struct Shown {
    std::uint64_t line;
    std::uint64_t column;
    Severity severity;
    const char* kind;
    const char* code;
    std::string_view text;
    std::string_view no_fix = {};   // why a fix that could mend it is withheld
    std::uint64_t table_bytes = 0;  // a UTF-16 table's size, which its fix replaces whole
  };
  // Where a count of SARIF columns stands on a line: the byte (from 0) and
  // the UTF-16 code units before it. Columns come mostly in the order of the
  // line, and each kind counts on from where it stood, so that a line of
  // many findings is walked about once.
  struct ColumnCursor {
    std::uint64_t line = 0;
    std::uint64_t byte = 0;
    std::uint64_t units = 0;
  };
  // The SARIF column (from 1, in UTF-16 code units) of the byte column
  // `column` (from 1) of the line `line_number`.
  static std::uint64_t sarif_column(std::optional<std::string_view> line, std::uint64_t line_number,
                                    std::uint64_t column, ColumnCursor& cursor);
  // The one place that says whether findings can still be shown: not past
  // the cap (--all has none).
  bool showing() const { return style_.all || shown_ < findings_shown; }
  // Whether a chosen finding is shown (not a note under quiet, and while
  // showing()); counts the ones the cap leaves out.
  bool to_show(Severity severity);
  // `line_goes_on`: the source line came cut.
  void put_finding(const Shown& finding, const FindingFixes::Mend* fix,
                   std::optional<std::string_view> source_line, bool line_goes_on = false);
  void put_sarif_result(const Shown& finding, const FindingFixes::Mend* fix, std::uint64_t length,
                        std::optional<std::string_view> source_line);
  // A ::notice of the table for --format=github: the summaries.
  void put_github_notice(const std::string& text);

  ReportStream& out_;
  const std::string& table_;
  std::string shown_name_;
  std::string github_file_;  // the name as file= gives it
  ReportStyle style_;
  // The fixes of findings, from the lines handed over with them.
  std::unique_ptr<FindingFixes> fixes_;
  std::uint64_t shown_ = 0;
  std::uint64_t left_out_ = 0;
  std::uint64_t warnings_ = 0;
  std::uint64_t notes_ = 0;
  std::uint64_t fixable_ = 0;
  ColumnCursor start_;
  ColumnCursor end_;
  ColumnCursor fix_start_;
  ColumnCursor fix_end_;
};

// The record of a file that could not be read or written, in the report's
// format (text has none: the line on standard error says it): in JSON
// {"type":"error","ROLE":NAME,"reason":REASON}, ROLE being "table" or
// "output"; for GitHub an ::error command; in SARIF a notification.
void put_error_record(ReportStream& out, const ReportStyle& style, const char* role,
                      const std::string& name, const std::string& reason);

}  // namespace hextab
