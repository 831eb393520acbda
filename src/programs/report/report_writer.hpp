// The one interface of hextab-check's report formats, and where they are
// named. A format's writer is told, in the order of the run, each table's
// findings as they come and then its summary, each file that could not be
// read or written, after the last table the count of each code and the
// total, and the end of the run; it decides nothing that the
// other formats share (which findings are shown, their fixes, the counts),
// only how its lines say it. Each format is a file of its own: text.cpp,
// json.cpp, github.cpp, sarif.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "programs/report/report_stream.hpp"
#include "programs/report/run_totals.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/finding_fix.hpp"

namespace hextab {

struct ReportStyle;

// A finding as the report shows it.
struct ShownFinding {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;  // the column after its last byte (end_column_of)
  Severity severity = Severity::warning;
  const char* kind = "";
  const char* code = "";
  std::string_view text;
  std::string_view no_fix;       // why a fix that could mend it is withheld
  const LineFix* fix = nullptr;  // the fix that --fix would make of it
  // The line as stored, without its line end, when the writer wants it
  // (ReportWriter::wants_source_line) and the table has it.
  std::optional<std::string_view> source_line;
  bool line_goes_on = false;      // the source line came cut
  std::uint64_t table_bytes = 0;  // a UTF-16 table's size, which its fix replaces whole
  // For a UTF-16 table's fix, the whole table as --fix writes it.
  std::span<const std::uint8_t> fixed_table;

  bool warning() const { return severity == Severity::warning; }
  // The text with why a fix is withheld at its end, for the formats that
  // say it in one message.
  std::string text_with_no_fix() const;
};

// The end of a table's findings.
struct TableSummary {
  std::uint64_t left_out = 0;  // findings the cap left out
  bool counts_shown = true;    // quiet leaves out a table's counts when it has no warning
  std::uint64_t bytes = 0;
  std::uint64_t warnings = 0;
  std::uint64_t notes = 0;
  std::uint64_t fixable = 0;         // findings that --fix would mend
  std::uint64_t unsafe_fixable = 0;  // and the more it would with --unsafe-fixes

  // "N more findings not shown (--all shows every one)".
  std::string left_out_text() const;
  // "N bytes, N warnings, N notes", and how many are fixable when any are:
  // ", 4 fixable with --fix (70 more with --unsafe-fixes)".
  std::string counts_text() const;
  // Its end: how many are fixable, when any are.
  std::string fixable_text() const;
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  // A table's findings begin: they go to `out`, under `name` (as the
  // platform gives names, UTF-8 on Windows), in `style`. One table at a
  // time: its findings and summary until the next begins.
  virtual void table(ReportStream& out, const std::string& name, const ReportStyle& style) = 0;
  // Whether finding() wants each finding's source line.
  virtual bool wants_source_line() const { return false; }
  // Whether the format shows every finding, the cap and --all aside.
  virtual bool shows_every_finding() const { return false; }
  virtual void finding(const ShownFinding& finding) = 0;
  virtual void summary(const TableSummary& summary) = 0;

  // A file that could not be read or written; `role` is "table" or
  // "output".
  virtual void trouble(ReportStream& out, const char* role, const std::string& name,
                       const std::string& reason) = 0;
  // After the last table: the findings of each code that has any, the most
  // first (--statistics), and what several tables add up to. A format that
  // says neither (SARIF, whose log has every result) keeps the defaults.
  virtual void statistics(ReportStream& out, const std::vector<CodeCount>& counts) {
    static_cast<void>(out);
    static_cast<void>(counts);
  }
  virtual void total(ReportStream& out, const RunTotals& totals) {
    static_cast<void>(out);
    static_cast<void>(totals);
  }
  // The end of the run.
  virtual void finish(ReportStream& out) { static_cast<void>(out); }

  // Tables checked side by side each report through a writer of their own,
  // of this format, into lines held for the run's report (ReportStream's
  // holding constructor); take_table then gives each table's lines to the
  // run's writer, in the run's order, with what that writer keeps of it.
  virtual std::unique_ptr<ReportWriter> writer_for_table() const = 0;
  virtual void take_table(ReportStream& out, ReportWriter& table_writer, ReportStream& lines) {
    static_cast<void>(out);
    static_cast<void>(table_writer);
    lines.hand_over();
  }
};

// --format=NAME: "text", "json", "github" or "sarif".
enum class ReportFormat : std::uint8_t {
  text,    // FILE:LINE:COLUMN: warning: TEXT [CODE], and a summary line
  json,    // JSON Lines: each finding, then a summary
  github,  // a workflow command a line (::warning file=...::TEXT), summaries as ::notice
  sarif,   // one SARIF 2.1.0 log for the whole run
};
std::optional<ReportFormat> report_format_named(std::string_view name);

// The writer of a run's report in `format`; `version`, hextab-check's, for
// the formats that name the tool.
std::unique_ptr<ReportWriter> make_report_writer(ReportFormat format, const std::string& version);

// Each format's, in its file; report_writer.cpp names them.
std::unique_ptr<ReportWriter> make_text_writer(const std::string& version);
std::unique_ptr<ReportWriter> make_json_writer(const std::string& version);
std::unique_ptr<ReportWriter> make_github_writer(const std::string& version);
std::unique_ptr<ReportWriter> make_sarif_writer(const std::string& version);

// Bytes of the word at `column` (from 1) of `line` (without its line end):
// to the next separator.
std::uint64_t word_length(std::string_view line, std::uint64_t column);

// A table's name as a URI reference: a relative one for a relative name,
// file:///... for an absolute one; reserved and non-ASCII bytes as %XX.
std::string uri_of_name(const std::string& name);

}  // namespace hextab
