#include "programs/check/fix_command.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "system/file_source.hpp"
#include "system/platform.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/git_binary_patch.hpp"
#include "table/fix/unified_diff.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/line_read_counter.hpp"
#include "table/table_text.hpp"
#include "table/threads/byte_pipe.hpp"

namespace hextab {
namespace {

// Text of a fix as findings quote a word: printable ASCII as it is, a quote
// and a backslash escaped, anything else \t or \xNN.
std::string quoted(std::string_view text) {
  std::string shown = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      shown += '\\';
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown + "'";
}

std::size_t lines_in(std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Notes that a fix came, and wants none of them one by one.
class FirstFix final : public FixSink {
 public:
  void fixed(std::span<const FixView> fixes) override { found = found || !fixes.empty(); }
  bool wants_each() const override { return false; }
  void counted(std::uint64_t count) override { found = found || count > 0; }
  bool found = false;
};

// Ends the text once a fix is found: the table is read no further.
class UntilFound final : public ByteSource {
 public:
  UntilFound(ByteSource& source, const bool& found) : source_(source), found_(found) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    if (found_) return {};
    return source_.read(buffer, capacity);
  }

 private:
  ByteSource& source_;
  const bool& found_;
};

// The table's line reads, counted as it is read.
class CountedSource final : public ByteSource {
 public:
  explicit CountedSource(ByteSource& source) : source_(source) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const Result got = source_.read(buffer, capacity);
    counter.take(buffer, got.count);
    return got;
  }
  LineReadCounter counter;

 private:
  ByteSource& source_;
};

// The fixed table's line reads, counted as it is written; the bytes go on
// to `sink`, in the room it gives, and to `copy` when there is one.
class CountedSink final : public ByteSink {
 public:
  explicit CountedSink(ByteSink& sink, ByteSink* copy = nullptr) : sink_(sink), copy_(copy) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    counter.take(bytes, size);
    sink_.write(bytes, size);
    if (copy_ != nullptr) copy_->write(bytes, size);
  }
  std::uint8_t* room(std::size_t size) override { return room_ = sink_.room(size); }
  void add(std::size_t size) override {
    counter.take(room_, size);
    if (copy_ != nullptr) copy_->write(room_, size);
    sink_.add(size);
  }
  LineReadCounter counter;

 private:
  ByteSink& sink_;
  ByteSink* copy_;
  std::uint8_t* room_ = nullptr;
};

// Whether hextab would refuse the fixed table but not the table: then the
// fix would leave nothing that gives bytes.
bool fix_is_too_long(const CountedSource& table, const CountedSink& fixed) {
  return fixed.counter.line_reads() > max_line_reads &&
         table.counter.line_reads() <= max_line_reads;
}

// Copies what is read from `source` to `copy` as well.
class CopiedSource final : public ByteSource {
 public:
  CopiedSource(ByteSource& source, ByteSink& copy) : source_(source), copy_(copy) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const Result got = source_.read(buffer, capacity);
    if (got.count > 0) copy_.write(buffer, got.count);
    return got;
  }

 private:
  ByteSource& source_;
  ByteSink& copy_;
};

// The check of a text that streams past, made beside it on a thread of its
// own; what the check gives is known once the text has ended.
class CheckBeside {
 public:
  // A thread that cannot be had (no room for its stack) is memory that
  // cannot be had: the run ends as any other that is short of memory.
  explicit CheckBeside(const FixedTableCheck& check) {
    try {
      thread_ = std::thread([this, &check] {
        try {
          result_ = check(pipe_);
        } catch (...) {
          failure_ = std::current_exception();
        }
        pipe_.stop_reading();  // a check that stops early holds the text back no longer
      });
    } catch (const std::system_error&) {
      throw std::bad_alloc();
    }
  }
  CheckBeside(const CheckBeside&) = delete;
  CheckBeside& operator=(const CheckBeside&) = delete;
  // A run that ends early (a failed read, an exception) drops the check.
  ~CheckBeside() {
    if (!thread_.joinable()) return;
    pipe_.close();
    thread_.join();
  }

  ByteSink& text() { return pipe_; }

  // The text has ended: the check's result, or what it threw.
  CheckResult finish() {
    pipe_.close();
    thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return result_;
  }

 private:
  BytePipe pipe_;
  CheckResult result_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The table's file, opened once for every pass: only a regular file, reached
// by its own name, which can be read again from its start; `stamp`
// receives its stamp as it is opened, before any read. A failure is
// recorded in `outcome`.
bool open_for_passes(const std::string& name, platform::File& file, platform::FileStamp& stamp,
                     FixOutcome& outcome) {
  if (platform::locate_output(name.c_str()).descriptor >= 0) {
    // Written through, that file would be neither emptied nor replaced.
    outcome.descriptor = true;
    return false;
  }
  if (const int error = platform::open_for_reading(name.c_str(), file)) {
    outcome.failure = {name, error};
    return false;
  }
  std::uint64_t size = 0;
  if (platform::bytes_left_in_regular_file(file, size)) {
    if (const int error = platform::stamp_of(file, stamp)) {
      outcome.failure = {name, error};
      return false;
    }
    return true;
  }
  // A folder says so when read; anything else is no file to read twice.
  std::uint8_t byte = 0;
  const platform::File::ReadResult probe = file.read(&byte, 1);
  if (probe.error != 0) {
    outcome.failure = {name, probe.error};
  } else {
    outcome.not_regular = true;
  }
  return false;
}

// Back to the start of the table for another pass.
bool read_again(const std::string& name, platform::File& file, FixOutcome& outcome) {
  if (const int error = file.seek_to_start()) {
    outcome.failure = {name, error};
    return false;
  }
  return true;
}

}  // namespace

const char* code_fixed_by(const FixView& fix) {
  if (fix.kind == FixKind::wrap) return "cut-at-99";
  if (fix.kind == FixKind::utf16) return "utf-16";
  if (fix.kind == FixKind::delete_comment) return "trailing-comment";
  if (fix.kind == FixKind::delete_line) {
    // The line's first word says which, after any indent.
    const std::size_t first = fix.old_text.find_first_not_of(" \r");
    return first != std::string_view::npos && fix.old_text[first] == '@' ? "address-line"
                                                                         : "comment-line";
  }
  // The word's first trouble, as the checker finds it: a byte that ends a
  // pair or begins a word, lower case anywhere, or a run of another length.
  const std::string_view word = fix.old_text;
  std::size_t at = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? 2 : 0;
  std::size_t run = 0;
  for (; at < word.size(); ++at) {
    const char c = word[at];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
      ++run;
      continue;
    }
    const bool lower = c >= 'a' && c <= 'f';
    if (run != 0 && run != 2 && !lower) return run == 1 ? "single-digit" : "digit-run";
    if (lower) return "lower-case";
    if (c == '\t') return "tab";
    if (c == ',') return "comma";
    return "other-byte";
  }
  return run == 1 ? "single-digit" : "digit-run";
}

std::string fix_line(std::string_view shown_name, const FixView& fix) {
  std::string line(shown_name);
  line.append(":").append(std::to_string(fix.line)).append(":");
  line.append(std::to_string(fix.column)).append(": fixed: ");
  if (fix.kind == FixKind::wrap) {
    line += "a line of " + std::to_string(fix.length) + " characters -> " +
            std::to_string(lines_in(fix.text)) + " lines";
  } else if (fix.kind == FixKind::utf16) {
    line += std::string(fix.old_text) + " -> " + std::string(fix.text);
  } else if (safety_of(fix.kind) == FixSafety::unsafe) {
    // A deletion: of a line, its text is shown without its line end.
    std::string_view deleted = fix.old_text;
    if (fix.kind == FixKind::delete_line) deleted.remove_suffix(stored_line_end_size(deleted));
    line += quoted(deleted) + " deleted";
  } else {
    line += quoted(fix.old_text) + " -> " + quoted(fix.text);
  }
  return line + " [" + code_fixed_by(fix) + "]";
}

FixReport::FixReport(std::string shown_name, bool all, Put put)
    : shown_name_(std::move(shown_name)), all_(all), put_(std::move(put)) {}

void FixReport::fixed(std::span<const FixView> fixes) {
  for (const FixView& fix : fixes) {
    if (!all_ && shown_ == fixes_shown) {
      ++left_out_;
      continue;
    }
    ++shown_;
    put_(fix_line(shown_name_, fix) + "\n");
  }
}

void FixReport::finish() {
  if (left_out_ == 0) return;
  put_(shown_name_ + ": " + std::to_string(left_out_) +
       (left_out_ == 1 ? " more fix" : " more fixes") + " not shown (--all shows every one)\n");
}

FixOutcome fix_in_place(const std::string& name, FixSink& fixes, const FixedTableCheck& check,
                        const FixOptions& options) {
  FixOutcome outcome;
  platform::File file;
  platform::FileStamp read;
  if (!open_for_passes(name, file, read, outcome)) return outcome;
  FileSource file_source(file);
  {
    // Read until its first fix; a table without one is checked as it is read.
    CheckBeside table_check(check);
    CopiedSource source(file_source, table_check.text());
    FirstFix first;
    UntilFound until_found(source, first.found);
    DiscardedBytes discard;
    const FixResult looked =
        fix_table(until_found, discard, first, nullptr, TextReader::default_block_size, options);
    if (looked.read_error != 0) {
      outcome.failure = {name, looked.read_error};
      return outcome;
    }
    const CheckResult checked = table_check.finish();
    if (!first.found) {
      outcome.check = checked;
      outcome.no_table = looked.no_table;
      return outcome;
    }
  }
  if (!read_again(name, file, outcome)) return outcome;
  CountedSource source(file_source);
  // Replaced only while it is the file as it was opened, before any read.
  OutputFile fixed(name.c_str(), read);
  FixResult result;
  {
    // The fixed table is checked from its bytes as they are written.
    CheckBeside fixed_check(check);
    CountedSink counted(fixed, &fixed_check.text());
    result = fix_table(source, counted, fixes, nullptr, TextReader::default_block_size, options);
    if (result.read_error != 0) {
      outcome.failure = {name, result.read_error};
      return outcome;  // the temporary file goes with `fixed`
    }
    outcome.check = fixed_check.finish();
    // (No table now: the file changed since the first read found a fix.)
    outcome.no_table = result.no_table;
    if (fix_is_too_long(source, counted)) outcome.fix_too_long = true;
    if (!outcome.no_table.is_table() || outcome.fix_too_long) {
      // And this one too: the table keeps its text, checked as it is.
      if (!read_again(name, file, outcome)) return outcome;
      outcome.check = check(file_source);
      if (outcome.check.read_error != 0) outcome.failure = {name, outcome.check.read_error};
      return outcome;
    }
  }
  file.close();  // before the rename, which Windows refuses over an open file
  if (Failure failure = fixed.commit()) {
    outcome.failure = std::move(failure);
    return outcome;
  }
  outcome.changed = result.changed;
  outcome.fixes = result.fixes;
  return outcome;
}

namespace {

// The table from its start, once for each pass: the first call gives it as
// it was opened, each later one from its start again; null when it cannot
// be read again (the failure in `outcome`).
using NextPass = std::function<ByteSource*(FixOutcome& outcome)>;

// The diff of a table read in passes: the first finds the hunks and counts
// the fixed text; each pass after it writes those found, and finds more if
// there were more than a pass holds.
FixOutcome diff_in_passes(const NextPass& next_pass, std::string_view diff_name, ByteSink& diff,
                          const FixOptions& options) {
  FixOutcome outcome;
  UnifiedDiff unified(diff_name, diff);
  {
    ByteSource* const table = next_pass(outcome);
    if (table == nullptr) return outcome;
    CountedSource source(*table);
    DiscardedBytes discard;
    CountedSink counted(discard);
    FirstFix counter;
    const FixResult counting =
        fix_table(source, counted, counter, &unified, TextReader::default_block_size, options);
    if (counting.read_error != 0) {
      outcome.failure = {"", counting.read_error};
      return outcome;
    }
    if (!counting.no_table.is_table()) {
      outcome.no_table = counting.no_table;
      return outcome;
    }
    if (fix_is_too_long(source, counted)) {
      outcome.fix_too_long = true;
      return outcome;
    }
    outcome.changed = counting.changed;
    outcome.fixes = counting.fixes;
  }
  if (unified.binary()) {
    // Every byte changes: the table and its fixed text, whole (a table
    // that becomes ASCII is never long), as a binary patch.
    ByteSource* const again = next_pass(outcome);
    if (again == nullptr) return outcome;
    HeldBytes table;
    HeldBytes fixed;
    CopiedSource source(*again, table);
    FirstFix counter;
    const FixResult result =
        fix_table(source, fixed, counter, nullptr, TextReader::default_block_size, options);
    if (result.read_error != 0) {
      outcome.failure = {"", result.read_error};
      return outcome;
    }
    const std::string patch = git_binary_patch(diff_name, table.held, fixed.held);
    diff.write(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size());
    return outcome;
  }
  while (unified.end_of_pass()) {
    ByteSource* const again = next_pass(outcome);
    if (again == nullptr) return outcome;
    DiscardedBytes discard;
    FirstFix counter;
    const FixResult result =
        fix_table(*again, discard, counter, &unified, TextReader::default_block_size, options);
    if (result.read_error != 0) {
      outcome.failure = {"", result.read_error};
      return outcome;
    }
  }
  return outcome;
}

}  // namespace

FixOutcome diff_of_table(const std::string& name, std::string_view diff_name, ByteSink& diff,
                         DiffedFiles& diffed, const FixOptions& options) {
  FixOutcome outcome;
  platform::File file;
  platform::FileStamp stamp;
  if (!open_for_passes(name, file, stamp, outcome)) return outcome;
  // Twice in a diff, its hunks would not apply the second time.
  if (!diffed.insert(stamp.identity).second) return outcome;
  FileSource file_source(file);
  bool opened = true;
  outcome = diff_in_passes(
      [&](FixOutcome& passes) -> ByteSource* {
        if (!std::exchange(opened, false) && !read_again(name, file, passes)) return nullptr;
        return &file_source;
      },
      diff_name, diff, options);
  if (outcome.failure && outcome.failure.name.empty()) outcome.failure.name = name;
  return outcome;
}

FixOutcome diff_of_held(std::span<const std::uint8_t> table, std::string_view diff_name,
                        ByteSink& diff, const FixOptions& options) {
  std::optional<HeldSource> source;
  return diff_in_passes([&](FixOutcome&) -> ByteSource* { return &source.emplace(table); },
                        diff_name, diff, options);
}

FixOutcome fix_held(std::span<const std::uint8_t> table, ByteSink& fixed, FixSink& fixes,
                    const FixedTableCheck& check, const FixOptions& options) {
  FixOutcome outcome;
  {
    // A first pass says whether the table is to be fixed at all.
    HeldSource held(table);
    CountedSource source(held);
    DiscardedBytes discard;
    CountedSink counted(discard);
    FirstFix first;
    const FixResult looked =
        fix_table(source, counted, first, nullptr, TextReader::default_block_size, options);
    outcome.no_table = looked.no_table;
    outcome.fix_too_long = fix_is_too_long(source, counted);
    if (!first.found || !outcome.no_table.is_table() || outcome.fix_too_long) {
      fixed.write(table.data(), table.size());
      HeldSource as_it_is(table);
      outcome.check = check(as_it_is);
      return outcome;
    }
  }
  HeldSource source(table);
  CheckBeside fixed_check(check);
  CountedSink counted(fixed, &fixed_check.text());
  const FixResult result =
      fix_table(source, counted, fixes, nullptr, TextReader::default_block_size, options);
  outcome.check = fixed_check.finish();
  outcome.changed = result.changed;
  outcome.fixes = result.fixes;
  return outcome;
}

}  // namespace hextab
