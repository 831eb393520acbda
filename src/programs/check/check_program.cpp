/*
 * Supplies the steps that the checking modes have in common: opening a table, settling the options
 * that apply to it, and turning trouble or warnings into messages and an exit status. Complaints
 * pass through complain_about(), which either writes at once or queues itself behind a held
 * report, depending on the calling thread's complaints_held. Options start out shared, and a
 * table's configured choices are laid over a copy or over the original by take_choices_of_table().
 */
#include "programs/check/check_program.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "table/read/text_reader.hpp"

namespace hextab::check_program {

const std::string* table_in_hand = nullptr;
thread_local ReportStream* complaints_held = nullptr;

void write_error(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void complain_about(const std::string& name, const std::string& reason) {
  if (complaints_held != nullptr) {
    // The strings are captured by copy, as the caller's may be gone when the held line goes out.
    // The deferred call takes the direct path below if complaints_held is null where it runs.
    complaints_held->after_lines([name, reason] { complain_about(name, reason); });
    return;
  }
  const std::string prefix = std::string(program) + ": ";
  if (platform::write_to_terminal(stderr, prefix + name + ": " + reason + "\n")) return;
  write_error(prefix + platform::printable_name(name) + ": " + reason + "\n");
}
void complain_about(const std::string& name, int error) {
  complain_about(name, std::strerror(error));
}

int open_checked_table(const std::string& name, platform::File& file) {
  if (name == "-") {
    file = platform::standard_input();
    return 0;
  }
  return platform::open_for_reading(name.c_str(), file);
}

std::string shown_name_of(const Options& options, const std::string& name) {
  return name == "-" && options.stdin_name != nullptr ? std::string(options.stdin_name) : name;
}

// Fills `bytes` from its start, overwriting what it held, and keeps at least one block free before
// each read. With a block of B, the buffer starts at B and goes to 2B once that is full; growing
// by at least its filled size keeps the copying low for long input. The length is trimmed to the
// bytes read only on success, so the contents are usable only when 0 is returned.
int read_standard_input(std::vector<std::uint8_t>& bytes) {
  platform::File file = platform::standard_input();
  std::size_t size = 0;
  for (;;) {
    if (bytes.size() - size < TextReader::default_block_size) {
      bytes.resize(size + std::max(size, TextReader::default_block_size));
    }
    const platform::File::ReadResult got = file.read(bytes.data() + size, bytes.size() - size);
    if (got.error != 0) return got.error;
    if (got.count == 0) break;
    size += got.count;
  }
  bytes.resize(size);
  return 0;
}

int trouble_with(ReportStream& out, const Options& options, const char* role,
                 const std::string& name, const std::string& reason) {
  out.flush();  // the report may go to standard error too
  complain_about(name, reason);
  put_error_record(out, options.style, role, name, reason);
  return status_trouble;
}
int trouble_with(ReportStream& out, const Options& options, const char* role,
                 const std::string& name, int error) {
  return trouble_with(out, options, role, name, std::string(std::strerror(error)));
}

int report_not_written(int error) {
  if (error != EPIPE) complain_about("standard output", error);
  return status_trouble;
}

void set_terminal_form(Options& options, std::FILE* stream) {
  options.style.source = view::source_wanted(options.source, platform::is_terminal(stream));
  // The terminal is asked only when the report is coloured if it can be:
  // on Windows the asking changes the console's mode.
  const char* const no_colour = std::getenv("NO_COLOR");
  // An explicit "always" outranks NO_COLOR, and an empty NO_COLOR counts as unset. When this is
  // false, && keeps the terminal from being asked at all.
  const bool may_colour =
      options.colour == view::When::always ||
      (options.colour == view::When::automatic && (no_colour == nullptr || no_colour[0] == '\0'));
  options.style.colour = view::colour_wanted(
      options.colour, may_colour && platform::terminal_takes_colour(stream), no_colour);
}

// A mismatch is reported before the summary, and the warnings are counted last: 255 bytes read
// with 256 expected gives a warning, while no expected count skips the comparison.
std::uint64_t report_table(TableReport& report, const CheckResult& result, const Options& options) {
  if (options.expected_bytes && result.bytes != *options.expected_bytes) {
    report.wrong_byte_count(result.bytes, *options.expected_bytes);
  }
  report.summary(result.bytes);
  return report.warnings();
}

void finish_report(ReportStream& out, const Options& options) {
  put_totals(out, options.style);
  options.style.writer->finish(out);
}

void take_choices_of_table(Options& options, std::size_t index) {
  if (!options.per_table || !(*options.per_table)[index].configured) return;
  const TableChoices& choices = (*options.per_table)[index];
  options.choice = choices.choice;
  // The style refers to the choice by pointer. After options_of_table() copies the options, that
  // pointer would still lead to the source's choice, so it is aimed at this object's own.
  options.style.choice = &options.choice;
  options.style.fixes = choices.fixes;
  options.expected_bytes = choices.expected_bytes;
}

// The result may refer to `room`, which must therefore outlive its use and not be refilled
// meanwhile. When per_table is set, `index` must be within it, as the lookup is unchecked.
const Options& options_of_table(const Options& options, std::size_t index, Options& room) {
  if (!options.per_table || !(*options.per_table)[index].configured) return options;
  room = options;
  take_choices_of_table(room, index);
  return room;
}

// per_table stays shared, so a table's index still finds its choices. style.choice is copied as a
// pointer and keeps leading where it did in `options`.
Options without_tables(const Options& options) {
  Options shared = options;
  shared.tables = {};
  return shared;
}

std::size_t block_size_for(platform::File& file) {
  std::uint64_t size = 0;
  // `size` is used only when the call says that the file is regular; a pipe, say, gets the default
  // block.
  return platform::bytes_left_in_regular_file(file, size) ? TextReader::block_size_for(size)
                                                          : TextReader::default_block_size;
}

std::string not_a_table_reason(const NoTable& no_table) {
  std::string reason = "not fixed: " + why_no_table(no_table) + ", so this is no table";
  if (no_table.code_line == 0) {
    reason += " (line " + std::to_string(no_table.line) + " is the first such)";
  }
  return reason;
}

// Why --fix and --diff leave a table alone when its name leads to a
// descriptor of the process: the file behind it would be written through,
// never emptied or replaced.
constexpr const char* descriptor_reason =
    "names a descriptor of this process, not a file: name the file itself";

// An empty result means that neither refusal applies and the caller may go on. A descriptor is
// tested first, so its message wins when both flags are set.
std::optional<int> refused(const FixOutcome& outcome, const std::string& name, const char* mode) {
  if (outcome.descriptor) {
    complain_about(name, descriptor_reason);
    return status_trouble;
  }
  if (outcome.not_regular) {
    complain_about(
        name, std::string("not a regular file, which ") + mode +
                  (std::string_view(mode) == "--fix" ? " cannot replace" : " cannot read twice"));
    return status_trouble;
  }
  return std::nullopt;
}

}  // namespace hextab::check_program
