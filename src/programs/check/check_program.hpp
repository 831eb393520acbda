// What hextab-check's parts share: its options, its exit statuses, and how
// it says that a table or an output is in trouble. The main parses into
// Options and hands them to one mode (modes.hpp); each mode reports through
// these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// The warnings that -o keeps in force whatever --select says, and refuses to
// have ignored, each with what to do instead: each is of bytes that the
// table's writer never meant as the table's, or meant elsewhere (a comment's
// or an address's words, the bytes after an address line, which hextab puts
// where the bytes before them end, UTF-16 or a binary file read as pairs),
// or of a table that hextab writes nothing for, so that to waive one could
// only let into OUT bytes that hextab would not write or that nobody meant
// there.
struct KeptWarning {
  const char* code;
  const char* never_written;  // what OUT would take were the warning ignored
  const char* instead;
};
inline constexpr KeptWarning kept_under_output[] = {
    {"comment-line", "the bytes of comment lines",
     "delete those lines (--fix --unsafe-fixes does), or the pairs in them"},
    {"address-line", "a table with address lines, which hextab does not read as addresses",
     "delete those lines (--fix --unsafe-fixes deletes each at its own offset)"},
    {"utf-16", "UTF-16 text read as pairs", "make the table ASCII first, as --fix does"},
    {"binary", "a binary file read as pairs", "name the text table (are TABLE and OUT swapped?)"},
    {"too-long", "a table that hextab refuses", "split the table"},
};

// The warnings that -o keeps in force where their words give bytes, for the
// same reason, and lets be ignored where they give none: a trailing comment
// whose words give no byte leaves OUT as its writer meant it.
inline constexpr const char* kept_under_output_giving_bytes = "trailing-comment";

// A table's options as its configuration file (hextab.toml) sets them,
// below the command line's (table_settings.hpp).
struct TableChoices {
  bool configured = false;  // else the table takes the options as they are
  CodeChoice choice;
  FixOptions fixes;
  std::optional<std::uint64_t> expected_bytes;
};

struct Options {
  ReportStyle style;
  CodeChoice choice;             // --select, --ignore
  bool selects = false;          // whether --select was given
  std::string format_option;     // how the format was asked for, for messages
  const char* output = nullptr;  // -o: the strict conversion
  std::optional<std::uint64_t> expected_bytes;
  std::vector<std::string> tables;
  bool fix = false;   // --fix
  bool diff = false;  // --diff
  view::When colour = view::When::automatic;
  view::When source = view::When::automatic;
  const char* config = nullptr;  // --config
  bool isolated = false;         // --isolated
  // --stdin-filename: the name of standard input ("-") in the reports and
  // where its configuration is found.
  const char* stdin_name = nullptr;
  bool force_exclude = false;  // --force-exclude
  // Beside `tables`, each one's choices from its configuration file; none
  // when no file applies to any (shared by the copies of one table's options).
  std::shared_ptr<const std::vector<TableChoices>> per_table;
  bool help = false;
  bool version = false;
};

// The table in hand, which the line names when memory runs short.
extern const std::string* table_in_hand;

// On a thread that checks a table beside others: the held lines of its
// report, after which its lines on standard error (complain_about) wait
// to go out in order. Null elsewhere: the lines go out at once.
extern thread_local ReportStream* complaints_held;

void write_error(const std::string& line);

// "hextab-check: NAME: reason". A terminal shows the name as the text it is
// (on Windows any name, at a console); a file or a pipe gets it as names
// are shown there.
void complain_about(const std::string& name, const std::string& reason);
void complain_about(const std::string& name, int error);

// A table's file, to check: standard input for "-". 0, or the errno value.
int open_checked_table(const std::string& name, platform::File& file);

// The name a table goes by in the reports and the messages: `name`, or for
// standard input ("-") the name --stdin-filename gives it.
std::string shown_name_of(const Options& options, const std::string& name);

// Standard input, read to its end into `bytes`: 0, or the errno value of the
// read that failed.
int read_standard_input(std::vector<std::uint8_t>& bytes);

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

// The end of the report: the count of each code (--statistics) and the
// total of several tables, and with --format=sarif the end of the log,
// which says whether every table could be read.
void finish_report(ReportStream& out, const Options& options);

// The blocks the table's file is read in: no larger than a regular file
// needs, so that a small table maps no large buffer.
std::size_t block_size_for(platform::File& file);

// The options of the table at `index` of options.tables: `options` itself
// when no configuration applies to it, else `room`, filled with its own
// (see table_settings.hpp).
const Options& options_of_table(const Options& options, std::size_t index, Options& room);
// The same into `options` itself: for -o's one table, whose name the line
// of a failed allocation takes from `options` after the mode has returned.
void take_choices_of_table(Options& options, std::size_t index);

// Reports on each table, with `one_table` (the check, or --fix), into one
// report on standard output, in the order of the tables, each table
// counted for the total: the highest status of any, or status_trouble when the report could not be
// written. `side_by_side`: several tables at once, on the machine's cores (each_table.cpp); else
// one after another.
using TableMode = int (*)(ReportStream& out, const std::string& name, const Options& options);
int report_on_each_table(const Options& options, TableMode one_table, bool side_by_side = false);

// `options` without the list of tables: what each table's own options are
// copied from, so that ten thousand tables do not copy ten thousand names
// each.
Options without_tables(const Options& options);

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
