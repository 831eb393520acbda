// What hextab-check's parts share: its options, its exit statuses, and how
// it says that a table or an output is in trouble. The main parses into
// Options and hands them to one mode (modes.hpp); each mode reports through
// these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "programs/check/fix_command.hpp"
#include "programs/report/check_report.hpp"
#include "programs/report/source_view.hpp"
#include "system/platform.hpp"
#include "table/check/table_check.hpp"
#include "table/check/table_shape.hpp"

namespace hextab::check_program {

constexpr const char* program = "hextab-check";
constexpr int status_clean = 0;
constexpr int status_warnings = 1;
// A table could not be read, the output could not be written, or a usage error.
constexpr int status_trouble = 2;

struct Options {
  ReportStyle style;
  CodeChoice choice;             // --select, --ignore
  std::string format_option;     // how the format was asked for, for messages
  const char* output = nullptr;  // -o: the strict conversion
  std::optional<std::uint64_t> expected_bytes;
  std::vector<std::string> tables;
  bool fix = false;   // --fix
  bool diff = false;  // --diff
  view::When colour = view::When::automatic;
  view::When source = view::When::automatic;
  bool help = false;
  bool version = false;
};

// The table in hand, which the line names when memory runs short.
extern const std::string* table_in_hand;

void write_error(const std::string& line);

// "hextab-check: NAME: reason". A terminal shows the name as the text it is
// (on Windows any name, at a console); a file or a pipe gets it as names
// are shown there.
void complain_about(const std::string& name, const std::string& reason);
void complain_about(const std::string& name, int error);

// A table's file, to check: standard input for "-". 0, or the errno value.
int open_checked_table(const std::string& name, platform::File& file);

// A table or an output that could not be read or written: its line on
// standard error, and with --json its record too. Returns status_trouble.
int trouble_with(ReportStream& out, const Options& options, const char* role,
                 const std::string& name, const std::string& reason);
int trouble_with(ReportStream& out, const Options& options, const char* role,
                 const std::string& name, int error);

// A report that its reader stopped reading (`| head`, a pager quit early)
// ends quietly; any other failed write is said. Returns status_trouble.
int report_not_written(int error);

// Whether the report on `stream` shows the source lines and colour, as
// --source and --color ask.
void set_terminal_form(Options& options, std::FILE* stream);

// The chosen warnings of a table read to its end: the checker's, and a
// byte count other than the one expected.
std::uint64_t report_table(TableReport& report, const CheckResult& result, const Options& options);

// The end of the report: with --format=sarif, the end of the log, which
// says whether every table could be read.
void finish_report(ReportStream& out, const Options& options);

// The blocks the table's file is read in: no larger than a regular file
// needs, so that a small table maps no large buffer.
std::size_t block_size_for(platform::File& file);

// Reports on each table in turn, with `one_table` (the check, or --fix),
// into one report on standard output: the highest status of any, or
// status_trouble when the report could not be written.
using TableMode = int (*)(ReportStream& out, const std::string& name, const Options& options);
int report_on_each_table(const Options& options, TableMode one_table);

// Why --fix and --diff leave a table as it is when its fix would pass the
// limit that the table keeps within.
constexpr const char* fix_too_long_reason =
    "not fixed: the fixed table would need more than 2,000,000 line reads, which hextab refuses";

// Why --fix and --diff leave a file as it is when it is no table: a C
// source or a note, say, whose hex is not a table's.
std::string not_a_table_reason(const NoTable& no_table);

// A table that --fix or --diff did not read (it names a descriptor of the
// process, or is no regular file): its line, and status_trouble. `mode` is
// the option.
std::optional<int> refused(const FixOutcome& outcome, const std::string& name, const char* mode);

}  // namespace hextab::check_program
