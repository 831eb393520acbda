// -o, the strict conversion: the table checked and converted from one read,
// and its bytes made the output's content only when it has no warning and
// the report is written.
#include <optional>
#include <string_view>

#include "programs/check/background_output.hpp"
#include "programs/check/modes.hpp"
#include "system/converter.hpp"
#include "system/file_source.hpp"
#include "system/output_file.hpp"

namespace hextab::check_program {
namespace {

// Where the bytes go until the commit. Nothing under the name changes
// before it; a temporary file that may be created beside it is removed
// when the output goes. "-" is standard output, as a TABLE of "-" is
// standard input.
OutputFile output_for(const std::string& name, const char* output) {
  // The name hextab would write under (see convert_table).
  const char* const written_name =
      name != "-" && names_match(name.c_str(), output) ? name.c_str() : output;
  if (std::string_view(output) == "-") return OutputFile(OutputFile::ToStandardOutput{});
  return OutputFile(written_name);
}

// The table checked, its bytes written to `output` beside the check (not
// yet committed) and its report made: status_trouble when it cannot be
// read (said on `out`), status_warnings when it may not be committed.
// `file` and `report` are the caller's, to be closed before the commit.
int check_and_write(platform::File& file, std::optional<TableReport>& report, OutputFile& output,
                    ReportStream& out, const Options& options, const Options& report_options) {
  const std::string& name = options.tables.front();
  const std::string shown = shown_name_of(options, name);
  if (const int error = open_checked_table(name, file)) {
    return trouble_with(out, options, "table", shown, error);
  }
  // The table would be replaced by its own bytes, or (a descriptor that
  // reads and writes it) written over while it is read.
  if (platform::names_open_file(options.output, file)) {
    return trouble_with(out, options, "output", options.output, "is the table itself");
  }
  FileSource source(file);
  report.emplace(out, shown, report_options.style);
  // The bytes are written beside the checking, which takes longer than
  // converting alone: the run then takes little more than the check.
  BackgroundOutput background(output);
  const CheckResult result = check_table(source, *report, background, block_size_for(file));
  background.finish();
  if (result.read_error != 0) return trouble_with(out, options, "table", shown, result.read_error);
  // Whatever was chosen: no bytes for a table that hextab refuses, of
  // which the output has had a part.
  const bool clean = report_table(*report, result, report_options) == 0 && !result.too_long;
  return clean ? status_clean : status_warnings;
}

}  // namespace

int convert_table(const Options& options) {
  table_in_hand = &options.tables.front();
  OutputFile output = output_for(options.tables.front(), options.output);
  // The report must not land among the bytes (`-o /dev/stdout >> image.bin`).
  ReportStream out(output.descriptor() == 1 ? stderr : stdout);
  Options report_options = options;
  if (output.descriptor() == 1) set_terminal_form(report_options, stderr);

  platform::File file;
  std::optional<TableReport> report;
  const int status = check_and_write(file, report, output, out, options, report_options);
  finish_report(out, options);
  const int error = out.close();
  // A table in trouble has said so; the report's own failure comes second.
  if (status == status_trouble) return status;
  if (error != 0) return report_not_written(error);
  if (status != status_clean) return status;
  // Closed before the output is committed, with the report's own handle on
  // the table (for its lines and fixes): the two may be one file, which
  // Windows does not replace while it is open.
  file.close();
  report.reset();
  if (const Failure failure = output.commit()) {
    trouble_with(out, options, "output", failure.name, failure.error);
    out.close();
    return status_trouble;
  }
  return status_clean;
}

}  // namespace hextab::check_program
