// --diff: the fixes of every table as one unified diff on standard output,
// each table as git names it from the current folder; no file changes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programs/check/fix_command.hpp"
#include "programs/check/modes.hpp"
#include "table/fix/git_paths.hpp"

namespace hextab::check_program {
namespace {

// Where --diff writes: standard output as raw bytes, so that the diff is
// the same on Windows, gathered and written in large pieces.
class DiffOutput final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    std::copy_n(bytes, size, room(size));
    add(size);
  }
  // The diff is written where it is held, a line or a part of one at a time.
  std::uint8_t* room(std::size_t size) override {
    if (held_.size() < size_ + size) held_.resize(std::max(size_ + size, batch));
    return held_.data() + size_;
  }
  void add(std::size_t size) override {
    size_ += size;
    if (size_ >= batch) flush();
  }
  void flush() {
    if (size_ != 0 && error_ == 0) {
      error_ = platform::write_bytes(stdout, {reinterpret_cast<const char*>(held_.data()), size_});
    }
    size_ = 0;
  }
  int close() {
    flush();
    return error_;
  }

 private:
  static constexpr std::size_t batch = std::size_t{1} << 18;
  std::vector<std::uint8_t> held_;
  std::size_t size_ = 0;  // of held_, the bytes waiting
  int error_ = 0;
};

// Where --diff puts what it says beside the diff.
struct DiffRun {
  DiffOutput output;
  ReportStream errors{stderr};  // JSON is refused with --diff: only the lines
  std::string folder = platform::current_folder();
  DiffedFiles diffed;  // each once, under the first name that leads to it
};

// One table's diff: the status it calls for, given the status so far. Its
// lines on standard error come after the diff so far.
int diff_one(DiffRun& run, const std::string& name, const Options& options, int status) {
  DiffOutput& output = run.output;
  // As git names it: from the current folder, where the diff applies.
  const std::optional<std::string> diff_name =
      path_in_folder(name, run.folder, platform::backslash_separates_names());
  if (!diff_name) {
    output.flush();
    complain_about(name,
                   "outside the current folder, where neither patch -p1 nor git apply could "
                   "apply its diff");
    return status_trouble;
  }
  const FixOutcome outcome =
      diff_of_table(name, *diff_name, output, run.diffed, options.style.fixes);
  if (const std::optional<int> refusal = refused(outcome, name, "--diff")) {
    output.flush();
    return *refusal;
  }
  if (outcome.failure) {
    return trouble_with(run.errors, options, "table", outcome.failure.name, outcome.failure.error);
  }
  if (outcome.fix_too_long) {
    output.flush();
    complain_about(name, fix_too_long_reason);
    return std::max(status, status_warnings);
  }
  if (!outcome.no_table.is_table()) {
    // The same line as --fix gives; no fix, and so no change.
    output.flush();
    complain_about(name, not_a_table_reason(outcome.no_table));
    return status;
  }
  return outcome.changed && status == status_clean ? status_warnings : status;
}

}  // namespace

// 1 when a table has a change, 0 when none has, 2 when one cannot be read.
int diff_tables(const Options& options) {
  DiffRun run;
  int status = status_clean;
  for (std::size_t at = 0; at < options.tables.size(); ++at) {
    const std::string& name = options.tables[at];
    table_in_hand = &name;
    Options room;
    status = diff_one(run, name, options_of_table(options, at, room), status);
  }
  if (const int error = run.output.close()) return report_not_written(error);
  return status;
}

}  // namespace hextab::check_program
