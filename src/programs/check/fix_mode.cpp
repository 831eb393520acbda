// --fix: each table rewritten with its fixes (fix_in_place), each fix said
// in a line (but with -q), then its check as the run leaves it, made from
// the fixed bytes as they were written: its status is the check's.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "programs/check/fix_command.hpp"
#include "programs/check/modes.hpp"
#include "programs/check/standard_output_bytes.hpp"

namespace hextab::check_program {
namespace {

// The check of the table as --fix leaves it, its lines held until the fix
// is known to stand. fix_in_place may check more than once: only the last
// check's lines stand.
class FixedTableReport {
 public:
  FixedTableReport(ReportStream& out, const std::string& name, const Options& options)
      : out_(out), name_(name), options_(options) {}

  CheckResult check(ByteSource& text) {
    report_.reset();
    lines_ = std::make_unique<ReportStream>(out_);
    report_ = std::make_unique<TableReport>(*lines_, name_, options_.style);
    return check_table(text, *report_);
  }

  // The summary of the last check, and its lines to the report: the status
  // that the check calls for.
  int status(const CheckResult& result) {
    const std::uint64_t warnings = report_table(*report_, result, options_);
    lines_->hand_over();
    return warnings > 0 ? status_warnings : status_clean;
  }

 private:
  ReportStream& out_;
  const std::string& name_;
  const Options& options_;
  std::unique_ptr<ReportStream> lines_;
  std::unique_ptr<TableReport> report_;
};

// Why --fix left a table as it is when it changed while it was fixed (an
// editor saved it): replaced, it would lose what was saved.
constexpr const char* changed_reason =
    "changed while it was fixed: left as it now is (run --fix again)";

// One table. The lines of its fixes wait until the table is replaced, so
// that none tells of a fix that a failure undid; with --all, which may make
// millions, the fixes go out as they come, and the check's lines after them.
int fix_one(ReportStream& out, const std::string& name, const Options& options) {
  const std::string shown_name = out.at_terminal() ? name : platform::printable_name(name);
  std::vector<std::string> held;
  FixReport report(shown_name, options.style.all, [&](const std::string& line) {
    if (options.style.quiet) return;
    if (options.style.all) {
      out.put(line);
    } else {
      held.push_back(line);
    }
  });
  FixedTableReport checked(out, name, options);
  const FixOutcome outcome = fix_in_place(
      name, report, [&](ByteSource& text) { return checked.check(text); }, options.style.fixes);
  if (const std::optional<int> status = refused(outcome, name, "--fix")) return *status;
  if (outcome.failure.changed_since_read) {
    return trouble_with(out, options, "table", outcome.failure.name, changed_reason);
  }
  if (outcome.failure) {
    return trouble_with(out, options, "table", outcome.failure.name, outcome.failure.error);
  }
  if (outcome.fix_too_long) {
    // The table keeps its text and so its warnings: checked as it is.
    complain_about(name, fix_too_long_reason);
    return std::max(checked.status(outcome.check), status_warnings);
  }
  if (!outcome.no_table.is_table()) {
    // Its warning says it once more, and remains.
    complain_about(name, not_a_table_reason(outcome.no_table));
    return std::max(checked.status(outcome.check), status_warnings);
  }
  report.finish();
  for (const std::string& line : held) out.put(line);
  return checked.status(outcome.check);
}

// --fix -, a filter for an editor's format-on-save: standard input read
// whole, the table to keep on standard output (fixed, or as it is where
// --fix would keep the file), and the report on standard error.
int fix_standard_input(const Options& parsed) {
  Options options = parsed;
  take_choices_of_table(options, 0);
  set_terminal_form(options, stderr);
  const std::string name = shown_name_of(options, "-");
  ReportStream out(stderr);
  std::vector<std::uint8_t> table;
  if (const int error = read_standard_input(table)) {
    trouble_with(out, options, "table", name, error);
    out.close();
    return status_trouble;
  }
  const std::string shown_name = out.at_terminal() ? name : platform::printable_name(name);
  std::vector<std::string> held;
  FixReport report(shown_name, options.style.all, [&](const std::string& line) {
    if (!options.style.quiet) held.push_back(line);
  });
  FixedTableReport checked(out, name, options);
  StandardOutputBytes fixed;
  const FixOutcome outcome = fix_held(
      table, fixed, report, [&](ByteSource& text) { return checked.check(text); },
      options.style.fixes);
  int status = status_clean;
  if (const int error = fixed.close()) {
    status = report_not_written(error);
  } else if (outcome.fix_too_long || !outcome.no_table.is_table()) {
    // Written as it came; its warning remains.
    complain_about(
        name, outcome.fix_too_long ? fix_too_long_reason : not_a_table_reason(outcome.no_table));
    status = std::max(checked.status(outcome.check), status_warnings);
  } else {
    report.finish();
    for (const std::string& line : held) out.put(line);
    status = checked.status(outcome.check);
  }
  if (const int error = out.close(); error != 0 && status != status_trouble) {
    return report_not_written(error);
  }
  return status;
}

}  // namespace

int fix_tables(const Options& options) {
  if (options.tables.size() == 1 && options.tables.front() == "-") {
    return fix_standard_input(options);
  }
  // One table at a time: a run that is interrupted removes the one
  // temporary file beside the table in hand.
  return report_on_each_table(options, fix_one);
}

}  // namespace hextab::check_program
