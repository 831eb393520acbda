// hextab-check's --fix and --diff: a table rewritten in place with its
// fixes, through the same safe replacement as every output, or the fixes as
// a unified diff; and the line each fix prints.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/output_file.hpp"
#include "system/platform.hpp"
#include "table/byte_sink.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/finding_fix.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

// The code of the finding that a fix mends, as findings end with it: of a
// word, what the checker finds first in it.
const char* code_fixed_by(const FixView& fix);

// "TABLE:LINE:COLUMN: fixed: 'old' -> 'new' [code]" for each fix, the old
// and new text escaped as in findings; a wrap says how many characters
// became how many lines, a change of encoding from which. At most `shown`
// lines a table unless `all`, then how many more there were.
class FixReport final : public FixSink {
 public:
  static constexpr std::uint64_t fixes_shown = 100;

  using Put = std::function<void(const std::string& line)>;
  FixReport(std::string shown_name, bool all, Put put);

  void fixed(std::span<const FixView> fixes) override;
  bool wants_each() const override { return all_ || shown_ < fixes_shown; }
  void counted(std::uint64_t count) override { left_out_ += count; }

  // The line saying how many fixes were not shown, if any were not.
  void finish();

 private:
  std::string shown_name_;
  bool all_;
  Put put_;
  std::uint64_t shown_ = 0;
  std::uint64_t left_out_ = 0;
};

// The line of one fix, without its line end.
std::string fix_line(std::string_view shown_name, const FixView& fix);

struct FixOutcome {
  bool changed = false;      // the table has fixes (and, for --fix, was rewritten)
  std::uint64_t fixes = 0;   // how many
  Failure failure;           // a read, or the replacement, failed: nothing changed
  bool not_regular = false;  // the table is a device, a pipe or the like: never replaced
  // The name leads to one of the process's own descriptors (/dev/stdin,
  // /dev/fd/3...): never read, written through or replaced.
  bool descriptor = false;
  // The fixed table would need more line reads than hextab allows, and the
  // table does not: it is kept as it is, since hextab would refuse the fix.
  bool fix_too_long = false;
  // The file is no table (a C source, a note): kept as it is, nothing to
  // fix in it.
  NoTable no_table;
  // --fix: the check of the table as the run leaves it.
  CheckResult check;
};

// Checks a table's text, to its end: the check of the table as --fix leaves
// it. Called on a thread of its own, beside the reading or the fixing, and
// perhaps more than once: only the last call's findings and result stand.
using FixedTableCheck = std::function<CheckResult(ByteSource& text)>;

// Rewrites the table `name` with all of its fixes, each going to `fixes`,
// and checks it as it leaves it (`check`). The table is opened once: read as
// far as its first fix would be, and, when it has one, read again from its
// start while the fixed text is written beside it and checked from its bytes
// as they are written. A table with nothing to fix is checked from that
// first read and not written at all: the same file, the same modification
// time; so is a file that is no table (no_table), whose fixer makes no fix.
// A failure anywhere leaves the table as it was, and so does a fix that
// would make the table too long for hextab (fix_too_long); then the table is
// checked as it is, in a third read. Only a regular file reached by its own
// name is fixed, never one behind a descriptor of the process; and only
// while the name still leads to the file as it was opened (the same file, of
// the same size and modification time), so that a save made while it was
// read or fixed is not lost: else the failure is changed_since_read. The
// fixed table keeps the owner and group of the table, as far as the process
// may give them.
FixOutcome fix_in_place(const std::string& name, FixSink& fixes, const FixedTableCheck& check,
                        const FixOptions& options = {});

// The fixes of a table held whole in memory (standard input, read to its
// end): the fixed table goes to `fixed`, each fix to `fixes`, and `check`
// checks the table as `fixed` has it. Where --fix would keep the file as it
// is (nothing to fix, no table, a fix too long for hextab), `fixed` has the
// table as it is, checked as it is. For --fix -, a filter: what it writes
// is always the table to keep.
FixOutcome fix_held(std::span<const std::uint8_t> table, ByteSink& fixed, FixSink& fixes,
                    const FixedTableCheck& check, const FixOptions& options = {});

// The files that --diff has read, told apart by what they are, not by how
// they were named.
using DiffedFiles = std::set<platform::FileIdentity>;

// The fixes of the table `name` as a unified diff (--- a/DIFF_NAME,
// +++ b/DIFF_NAME) into `diff`; nothing changes on disk. A file among
// `diffed` already, by this name or another, gives nothing (and no change);
// any other is added there. The table is opened once and read again from
// its start for each pass: the first finds the hunks and counts the fixed
// text, the next writes them (see UnifiedDiff).
// Nothing goes to `diff` for a table whose fix would be too long
// (fix_too_long), nor for a file that is no table (no_table). A UTF-16
// table that becomes ASCII goes as a git binary patch. Only a regular file
// is read, as for --fix.
FixOutcome diff_of_table(const std::string& name, std::string_view diff_name, ByteSink& diff,
                         DiffedFiles& diffed, const FixOptions& options = {});

// The same for a table held whole in memory (standard input, read to its
// end).
FixOutcome diff_of_held(std::span<const std::uint8_t> table, std::string_view diff_name,
                        ByteSink& diff, const FixOptions& options = {});

}  // namespace hextab
