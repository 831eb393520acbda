// What hextab-check prints: the findings and summary of each table, as text
// lines in the form compilers use or as JSON Lines, and the JSON record of a
// file it could not read or write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/fix_command.hpp"
#include "table/table_check.hpp"

namespace hextab {

struct ReportStyle {
  bool json = false;    // JSON Lines instead of text
  bool all = false;     // every finding, not only the first findings_shown of a table
  bool quiet = false;   // warnings only, and the summary of a table that has one
  bool source = false;  // text lines followed by the source line, a caret and the fix-it
  bool colour = false;  // text lines in colour, as gcc colours them
  FixOptions fixes;     // the fixes shown, as --fix would make them
};

// Where the report goes, with the first failed write kept: a failed write is
// never success. At a terminal each line goes through write_to_terminal, so
// that a Windows console shows any name as the text it is.
class ReportStream {
 public:
  explicit ReportStream(std::FILE* stream);
  void put(const std::string& line);
  bool at_terminal() const { return at_terminal_; }
  // Flushes the stream; 0, or the errno value of the first write that failed.
  int close();

 private:
  std::FILE* stream_;
  bool at_terminal_;
  int error_ = 0;
};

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

  // The warning that the table gives `bytes` where `expected` were asked for.
  void wrong_byte_count(std::uint64_t bytes, std::uint64_t expected);

  // The line saying how many findings the cap left out, if it left any, and
  // the summary (which quiet leaves out for a table without warnings).
  void summary(std::uint64_t bytes, std::uint64_t warnings, std::uint64_t notes);

 private:
  void put_finding(std::uint64_t line, std::uint64_t column, Severity severity, const char* kind,
                   const char* code, std::string_view text, const FindingFixes::Mend* fix = nullptr,
                   std::optional<std::string_view> source_line = std::nullopt,
                   std::string_view no_fix = {});

  ReportStream& out_;
  const std::string& table_;
  std::string shown_name_;
  ReportStyle style_;
  // The fixes of findings and their lines, for JSON and the source lines;
  // none for standard input, which cannot be read twice.
  std::unique_ptr<FindingFixes> fixes_;
  std::uint64_t shown_ = 0;
  std::uint64_t left_out_ = 0;
};

// The JSON record of a file that could not be read or written:
// {"type":"error","ROLE":NAME,"reason":REASON}, ROLE being "table" or
// "output".
void put_error_record(ReportStream& out, const char* role, const std::string& name,
                      const std::string& reason);

}  // namespace hextab
