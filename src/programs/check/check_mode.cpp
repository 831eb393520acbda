// The check: each table read as hextab reads it, and what it loses reported.
#include "programs/check/modes.hpp"
#include "system/file_source.hpp"

namespace hextab::check_program {
namespace {

// Checks one table; returns the exit status it calls for.
int check_one(ReportStream& out, const std::string& name, const Options& options) {
  const std::string shown = shown_name_of(options, name);
  platform::File file;
  if (const int error = open_checked_table(name, file)) {
    return trouble_with(out, options, "table", shown, error);
  }
  FileSource source(file);
  TableReport report(out, shown, options.style);
  const CheckResult result = check_table(source, report, block_size_for(file));
  if (result.read_error != 0) return trouble_with(out, options, "table", shown, result.read_error);
  return report_table(report, result, options) > 0 ? status_warnings : status_clean;
}

}  // namespace

int check_tables(const Options& options) {
  return report_on_each_table(options, check_one, true);
}

}  // namespace hextab::check_program
