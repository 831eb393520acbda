// --diff: the fixes of every table as one unified diff on standard output,
// each table as git names it from the current folder; no file changes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programs/check/fix_command.hpp"
#include "programs/check/modes.hpp"
#include "programs/check/standard_output_bytes.hpp"
#include "table/fix/git_paths.hpp"

namespace hextab::check_program {
namespace {

// Where --diff puts what it says beside the diff.
struct DiffRun {
  StandardOutputBytes output;
  ReportStream errors{stderr};  // JSON is refused with --diff: only the lines
  std::string folder = platform::current_folder();
  DiffedFiles diffed;  // each once, under the first name that leads to it
};

// One table's diff: the status it calls for, given the status so far. Its
// lines on standard error come after the diff so far.
int diff_one(DiffRun& run, const std::string& name, const Options& options, int status) {
  StandardOutputBytes& output = run.output;
  // As git names it: from the current folder, where the diff applies;
  // standard input by the name --stdin-filename gives it.
  const std::string shown = shown_name_of(options, name);
  const std::optional<std::string> diff_name =
      path_in_folder(shown, run.folder, platform::backslash_separates_names());
  if (!diff_name) {
    output.flush();
    complain_about(shown,
                   "outside the current folder, where neither patch -p1 nor git apply could "
                   "apply its diff");
    return status_trouble;
  }
  FixOutcome outcome;
  if (name == "-") {
    std::vector<std::uint8_t> table;
    if (const int error = read_standard_input(table)) {
      output.flush();
      return trouble_with(run.errors, options, "table", shown, error);
    }
    outcome = diff_of_held(table, *diff_name, output, options.style.fixes);
  } else {
    outcome = diff_of_table(name, *diff_name, output, run.diffed, options.style.fixes);
  }
  if (const std::optional<int> refusal = refused(outcome, name, "--diff")) {
    output.flush();
    return *refusal;
  }
  if (outcome.failure) {
    return trouble_with(run.errors, options, "table", outcome.failure.name, outcome.failure.error);
  }
  if (outcome.fix_too_long) {
    output.flush();
    complain_about(shown, fix_too_long_reason);
    return std::max(status, status_warnings);
  }
  if (!outcome.no_table.is_table()) {
    // The same line as --fix gives; no fix, and so no change.
    output.flush();
    complain_about(shown, not_a_table_reason(outcome.no_table));
    return status;
  }
  return outcome.changed && status == status_clean ? status_warnings : status;
}

}  // namespace

// 1 when a table has a change, 0 when none has, 2 when one cannot be read.
int diff_tables(const Options& options) {
  DiffRun run;
  int status = status_clean;
  const Options shared = options.per_table ? without_tables(options) : Options();
  for (std::size_t at = 0; at < options.tables.size(); ++at) {
    const std::string& name = options.tables[at];
    table_in_hand = &name;
    Options room;
    status = diff_one(run, name, options_of_table(options.per_table ? shared : options, at, room),
                      status);
  }
  if (const int error = run.output.close()) return report_not_written(error);
  return status;
}

}  // namespace hextab::check_program
