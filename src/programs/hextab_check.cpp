// hextab-check TABLE...: says what each table loses when hextab converts it;
// with -o, converts one table as hextab does, but only when it loses nothing.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/check/background_output.hpp"
#include "programs/check/fix_command.hpp"
#include "programs/report/check_report.hpp"
#include "programs/report/source_view.hpp"
#include "system/converter.hpp"
#include "system/file_source.hpp"
#include "system/output_file.hpp"
#include "system/platform.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/git_paths.hpp"

#ifndef HEXTAB_VERSION
#define HEXTAB_VERSION "unknown"
#endif

namespace {

namespace platform = hextab::platform;

constexpr const char* program = "hextab-check";
constexpr int status_clean = 0;
constexpr int status_warnings = 1;
// A table could not be read, the output could not be written, or a usage error.
constexpr int status_trouble = 2;

constexpr char help_text[] =
    "Usage: hextab-check [OPTION]... TABLE...\n"
    "  or:  hextab-check -o OUT [OPTION]... TABLE\n"
    "Reads each TABLE exactly as hextab does and reports what it loses: words that\n"
    "give no byte or another byte than they spell, comment and address lines that\n"
    "give bytes, text after a Ctrl-Z, and tables too long for hextab. A TABLE of -\n"
    "is standard input.\n"
    "\n"
    "  -o, --output=OUT      write hextab's bytes for TABLE to OUT, only when it has\n"
    "                        no warning (else OUT stays as it was); comment-line,\n"
    "                        address-line, utf-16, binary and too-long are always\n"
    "                        reported with it, and none of them can be ignored\n"
    "      --expect-bytes=N  a warning when a table gives other than N bytes\n"
    "  -q, --quiet           only warnings, and the summary of a table with one\n"
    "      --fix             rewrite each TABLE with the fixes of its findings, where\n"
    "                        the bytes meant are beyond doubt; then check it\n"
    "      --diff            print those fixes as a unified diff; change no file\n"
    "      --words=ORDER     split runs of 4, 8 or 16 digits, which may be 16-, 32-\n"
    "                        or 64-bit words, into bytes: little (last pair first)\n"
    "                        or big (in the order of the text); else not fixed\n"
    "      --color[=WHEN]    colour the findings: auto (at a terminal), always (the\n"
    "                        default of a bare --color), never\n"
    "      --source[=WHEN]   show the source line, a caret and the fix under each\n"
    "                        finding: auto (at a terminal), always (bare), never\n"
    "      --format=FORMAT   text (the default); json: one JSON object a line, each\n"
    "                        finding, then a summary; github: a workflow command a\n"
    "                        finding; sarif: one SARIF 2.1.0 log for all tables\n"
    "      --json            the same as --format=json\n"
    "      --select=CODE,... only the findings with these codes\n"
    "      --ignore=CODE,... not the findings with these codes: an ignored warning\n"
    "                        neither stops -o (but see -o) nor sets the status\n"
    "      --all             every finding (else the first 100 of each table)\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Each finding reads TABLE:LINE:COLUMN: warning: TEXT (or note:); after each\n"
    "table comes TABLE: N bytes, W warnings, K notes, where N is the number of\n"
    "bytes hextab writes for it; it ends in \", F fixable with --fix\" when --fix\n"
    "would mend F of the findings.\n"
    "\n"
    "Exit status: 0 when no table has a warning (and OUT is written), 1 when one\n"
    "has (and OUT is not), 2 when a table could not be read, OUT could not be\n"
    "written, or the command line is wrong. With --fix, 1 when a warning remains;\n"
    "with --diff, 1 when there is a change and 0 when there is none.\n";

void write_error(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// "hextab-check: NAME: reason". A terminal shows the name as the text it is
// (on Windows any name, at a console); a file or a pipe gets it as names
// are shown there.
void complain_about(const std::string& name, const std::string& reason) {
  const std::string prefix = std::string(program) + ": ";
  if (platform::write_to_terminal(stderr, prefix + name + ": " + reason + "\n")) return;
  write_error(prefix + platform::printable_name(name) + ": " + reason + "\n");
}
void complain_about(const std::string& name, int error) {
  complain_about(name, std::strerror(error));
}

// Why --fix and --diff leave a table as it is when its fix would pass the
// limit that the table keeps within.
constexpr const char* fix_too_long_reason =
    "not fixed: the fixed table would need more than 2,000,000 line reads, which hextab refuses";

// Why --fix and --diff leave a file as it is when it is no table: a C
// source or a note, say, whose hex is not a table's.
std::string not_a_table_reason(const hextab::NoTable& no_table) {
  std::string reason = "not fixed: " + hextab::why_no_table(no_table) + ", so this is no table";
  if (no_table.code_line == 0) {
    reason += " (line " + std::to_string(no_table.line) + " is the first such)";
  }
  return reason;
}

// A report that its reader stopped reading (`| head`, a pager quit early)
// ends quietly; any other failed write is said.
int report_not_written(int error) {
  if (error != EPIPE) complain_about("standard output", error);
  return status_trouble;
}

int usage_error(const std::string& reason) {
  write_error(std::string(program) + ": " + reason + " (see " + program + " --help)\n");
  return status_trouble;
}

// ------------------------------------------------------------ options --

struct Options {
  hextab::ReportStyle style;
  hextab::CodeChoice choice;     // --select, --ignore
  std::string format_option;     // how the format was asked for, for messages
  const char* output = nullptr;  // -o: the strict conversion
  std::optional<std::uint64_t> expected_bytes;
  std::vector<std::string> tables;
  bool fix = false;   // --fix
  bool diff = false;  // --diff
  hextab::view::When colour = hextab::view::When::automatic;
  hextab::view::When source = hextab::view::When::automatic;
  bool help = false;
  bool version = false;
};

// Values of the options that have no letter.
enum : int {
  json_option = 256,
  all_option,
  version_option,
  expect_bytes_option,
  fix_option,
  diff_option,
  color_option,
  source_option,
  words_option,
  format_option,
  select_option,
  ignore_option,
};

constexpr option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"expect-bytes", required_argument, nullptr, expect_bytes_option},
    {"quiet", no_argument, nullptr, 'q'},
    {"json", no_argument, nullptr, json_option},
    {"format", required_argument, nullptr, format_option},
    {"select", required_argument, nullptr, select_option},
    {"ignore", required_argument, nullptr, ignore_option},
    {"all", no_argument, nullptr, all_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {"fix", no_argument, nullptr, fix_option},
    {"diff", no_argument, nullptr, diff_option},
    // Bare, they mean always, as a bare --color does for ls and grep.
    {"color", optional_argument, nullptr, color_option},
    {"source", optional_argument, nullptr, source_option},
    {"words", required_argument, nullptr, words_option},
    {nullptr, 0, nullptr, 0},
};
// '-': names are handed back in their place, so options may stand anywhere
// (whatever POSIXLY_CORRECT says, in glibc); ':': a missing value is told
// apart from an unknown option.
constexpr char short_options[] = "-:o:qh";

// What getopt_long refused, as one line: `argument` is the word it was
// reading, `known` the option it matched, if any.
std::string refusal(std::string_view argument, int known) {
  if (!argument.starts_with("--")) {
    if (known == 'o') return "option '-o' needs a file name";
    // A letter beyond ASCII is more than one byte: the word shows it whole.
    if (known <= 0 || known >= 0x80) return "unknown option '" + std::string(argument) + "'";
    return "unknown option '-" + std::string(1, static_cast<char>(known)) + "'";
  }
  for (const option& entry : long_options) {
    if (entry.name == nullptr || entry.val != known) continue;
    const std::string spelled = std::string("--") + entry.name;
    if (entry.has_arg == no_argument) return "option '" + spelled + "' takes no value";
    if (known == words_option) return "option '" + spelled + "' needs little or big";
    if (known == format_option) return "option '" + spelled + "' needs text, json, github or sarif";
    if (known == select_option || known == ignore_option) {
      return "option '" + spelled + "' needs a list of codes";
    }
    return "option '" + spelled + "' needs " + (known == 'o' ? "a file name" : "a number");
  }
  return "unknown option '" + std::string(argument) + "'";
}

// The warnings that -o keeps in force whatever --select says, and refuses to
// have ignored, each with what to do instead: each is of bytes that the
// table's writer never meant as the table's (a comment's or an address's
// words, UTF-16 or a binary file read as pairs), or of a table that hextab
// writes nothing for, so that to waive one could only let into OUT bytes
// that hextab would not write or that nobody meant.
struct KeptWarning {
  const char* code;
  const char* never_written;  // what OUT would take were the warning ignored
  const char* instead;
};
constexpr KeptWarning kept_under_output[] = {
    {"comment-line", "the bytes of comment lines", "delete those lines, or the pairs in them"},
    {"address-line", "the bytes of address lines", "delete those lines"},
    {"utf-16", "UTF-16 text read as pairs", "make the table ASCII first, as --fix does"},
    {"binary", "a binary file read as pairs", "name the text table (are TABLE and OUT swapped?)"},
    {"too-long", "a table that hextab refuses", "split the table"},
};

// A byte count: decimal digits only, within 64 bits.
std::optional<std::uint64_t> byte_count(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return count;
}

// Fills `options` from the command line, in the GNU form: options anywhere,
// long ones by any unambiguous prefix, "--" ending them. Returns the message
// of a usage error, or an empty string.
std::string parse(std::vector<std::string>& arguments, Options& options) {
  std::vector<char*> words;
  for (std::string& argument : arguments) words.push_back(argument.data());
  words.push_back(nullptr);
  const int count = static_cast<int>(arguments.size());
  opterr = 0;  // the messages are ours: one line, in the program's words
  for (;;) {
    const int reading = optind;
    const int got = getopt_long(count, words.data(), short_options, long_options, nullptr);
    if (got == -1) break;
    switch (got) {
      case 1:  // a name, in its place
        options.tables.emplace_back(optarg);
        break;
      case 'o':
        options.output = optarg;
        break;
      case expect_bytes_option:
        options.expected_bytes = byte_count(optarg);
        if (!options.expected_bytes) {
          return "bad byte count '" + std::string(optarg) + "': give a number of bytes";
        }
        break;
      case 'q':
        options.style.quiet = true;
        break;
      case json_option:
        options.style.format = hextab::ReportFormat::json;
        options.format_option = "--json";
        break;
      case format_option: {
        const std::optional<hextab::ReportFormat> format = hextab::report_format_named(optarg);
        if (!format) {
          return "bad format '" + std::string(optarg) + "': give text, json, github or sarif";
        }
        options.style.format = *format;
        options.format_option = "--format=" + std::string(optarg);
        break;
      }
      case select_option:
      case ignore_option: {
        const std::optional<std::string> unknown =
            got == select_option ? options.choice.select(optarg) : options.choice.ignore(optarg);
        if (unknown) {
          return "unknown code '" + *unknown + "' for --" +
                 (got == select_option ? "select" : "ignore");
        }
        break;
      }
      case all_option:
        options.style.all = true;
        break;
      case fix_option:
        options.fix = true;
        break;
      case diff_option:
        options.diff = true;
        break;
      case color_option:
      case source_option: {
        const std::optional<hextab::view::When> when =
            optarg != nullptr ? hextab::view::when_named(optarg) : hextab::view::When::always;
        if (!when) {
          return "bad value '" + std::string(optarg) + "' for --" +
                 (got == color_option ? "color" : "source") + ": give auto, always or never";
        }
        (got == color_option ? options.colour : options.source) = *when;
        break;
      }
      case words_option: {
        const std::string_view order = optarg;
        if (order != "little" && order != "big") {
          return "bad value '" + std::string(order) + "' for --words: give little or big";
        }
        options.style.fixes.words =
            order == "little" ? hextab::WordOrder::little : hextab::WordOrder::big;
        break;
      }
      case 'h':
        options.help = true;
        return {};
      case version_option:
        options.version = true;
        return {};
      default:  // '?' or ':'
        return refusal(reading < count ? words[static_cast<std::size_t>(reading)] : "", optopt);
    }
  }
  // After "--": names only.
  for (int at = optind; at < count; ++at)
    options.tables.emplace_back(words[static_cast<std::size_t>(at)]);
  if (options.tables.empty()) return "no table named";
  if (options.output != nullptr && options.tables.size() > 1) {
    return "option '-o' takes one table, not " + std::to_string(options.tables.size());
  }
  const int modes =
      (options.output != nullptr ? 1 : 0) + (options.fix ? 1 : 0) + (options.diff ? 1 : 0);
  if (modes > 1) return "options '-o', '--fix' and '--diff' go one at a time";
  for (const KeptWarning& kept : kept_under_output) {
    if (options.output == nullptr) break;  // kept by -o alone
    if (options.choice.ignores(kept.code)) {
      return std::string("option '--ignore=") + kept.code + "' does not go with '-o', which " +
             "never writes " + kept.never_written + ": " + kept.instead;
    }
    options.choice.keep(kept.code);
  }
  if ((options.fix || options.diff) && options.style.format != hextab::ReportFormat::text) {
    return "option '" + options.format_option + "' does not go with '--fix' or '--diff'";
  }
  if ((options.fix || options.diff) &&
      std::find(options.tables.begin(), options.tables.end(), "-") != options.tables.end()) {
    return std::string("standard input cannot be ") + (options.fix ? "fixed" : "diffed") +
           ": name a file";
  }
  return {};
}

// -------------------------------------------------------------- checks --

// The table in hand, which the line names when memory runs short.
const std::string* table_in_hand = nullptr;

// A table's file: standard input for "-".
int open_table(const std::string& name, platform::File& file) {
  if (name == "-") {
    file = platform::standard_input();
    return 0;
  }
  return platform::open_for_reading(name.c_str(), file);
}

// A table or an output that could not be read or written: its line on
// standard error, and with --json its record too.
int trouble_with(hextab::ReportStream& out, const Options& options, const char* role,
                 const std::string& name, const std::string& reason) {
  out.flush();  // the report may go to standard error too
  complain_about(name, reason);
  hextab::put_error_record(out, options.style, role, name, reason);
  return status_trouble;
}
int trouble_with(hextab::ReportStream& out, const Options& options, const char* role,
                 const std::string& name, int error) {
  return trouble_with(out, options, role, name, std::string(std::strerror(error)));
}

// The chosen warnings of a table read to its end: the checker's, and a
// byte count other than the one expected.
std::uint64_t report_table(hextab::TableReport& report, const hextab::CheckResult& result,
                           const Options& options) {
  if (options.expected_bytes && result.bytes != *options.expected_bytes) {
    report.wrong_byte_count(result.bytes, *options.expected_bytes);
  }
  report.summary(result.bytes);
  return report.warnings();
}

// The end of the report: with --format=sarif, the end of the log, which
// says whether every table could be read.
void finish_report(hextab::ReportStream& out, const Options& options) {
  options.style.writer->finish(out);
}

// The blocks the table's file is read in: no larger than a regular file
// needs, so that a small table maps no large buffer.
std::size_t block_size_for(platform::File& file) {
  std::uint64_t size = 0;
  return platform::bytes_left_in_regular_file(file, size) ? hextab::TextReader::block_size_for(size)
                                                          : hextab::TextReader::default_block_size;
}

// Checks one table; returns the exit status it calls for.
int check(hextab::ReportStream& out, const std::string& name, const Options& options) {
  platform::File file;
  if (const int error = open_table(name, file)) {
    return trouble_with(out, options, "table", name, error);
  }
  hextab::FileSource source(file);
  hextab::TableReport report(out, name, options.style);
  const hextab::CheckResult result = hextab::check_table(source, report, block_size_for(file));
  if (result.read_error != 0) return trouble_with(out, options, "table", name, result.read_error);
  return report_table(report, result, options) > 0 ? status_warnings : status_clean;
}

// Whether the report on `stream` shows the source lines and colour, as
// --source and --color ask.
void set_terminal_form(Options& options, std::FILE* stream) {
  options.style.source = hextab::view::source_wanted(options.source, platform::is_terminal(stream));
  // The terminal is asked only when the report is coloured if it can be:
  // on Windows the asking changes the console's mode.
  const char* const no_colour = std::getenv("NO_COLOR");
  const bool may_colour = options.colour == hextab::view::When::always ||
                          (options.colour == hextab::view::When::automatic &&
                           (no_colour == nullptr || no_colour[0] == '\0'));
  options.style.colour = hextab::view::colour_wanted(
      options.colour, may_colour && platform::terminal_takes_colour(stream), no_colour);
}

// The strict conversion: the table checked and converted from one read, and
// its bytes made the output's content only when it has no warning and the
// report is written.
int convert(const std::string& name, const Options& options) {
  table_in_hand = &name;
  // The name hextab would write under (see convert_table).
  const char* const written_name = name != "-" && hextab::names_match(name.c_str(), options.output)
                                       ? name.c_str()
                                       : options.output;
  // Nothing under the name changes before the commit; a temporary file that
  // may be created beside it is removed when `output` goes.
  // "-" is standard output, as a TABLE of "-" is standard input.
  hextab::OutputFile output = std::string_view(options.output) == "-"
                                  ? hextab::OutputFile(hextab::OutputFile::ToStandardOutput{})
                                  : hextab::OutputFile(written_name);
  // The report must not land among the bytes (`-o /dev/stdout >> image.bin`).
  hextab::ReportStream out(output.descriptor() == 1 ? stderr : stdout);
  Options report_options = options;
  if (output.descriptor() == 1) set_terminal_form(report_options, stderr);

  platform::File file;
  if (const int error = open_table(name, file)) {
    trouble_with(out, options, "table", name, error);
    finish_report(out, options);
    out.close();
    return status_trouble;
  }
  // The table would be replaced by its own bytes, or (a descriptor that
  // reads and writes it) written over while it is read.
  if (platform::names_open_file(options.output, file)) {
    trouble_with(out, options, "output", options.output, "is the table itself");
    finish_report(out, options);
    out.close();
    return status_trouble;
  }
  hextab::FileSource source(file);
  std::optional<hextab::TableReport> report(std::in_place, out, name, report_options.style);
  // The bytes are written beside the checking, which takes longer than
  // converting alone: the run then takes little more than the check.
  hextab::BackgroundOutput background(output);
  const hextab::CheckResult result =
      hextab::check_table(source, *report, background, block_size_for(file));
  background.finish();
  if (result.read_error != 0) {
    trouble_with(out, options, "table", name, result.read_error);
    finish_report(out, options);
    out.close();
    return status_trouble;
  }
  // Whatever was chosen: no bytes for a table that hextab refuses, of
  // which the output has had a part.
  const bool clean = report_table(*report, result, report_options) == 0 && !result.too_long;
  finish_report(out, options);
  if (const int error = out.close()) return report_not_written(error);
  if (!clean) return status_warnings;
  // Closed before the output is committed, with the report's own handle on
  // the table (for its lines and fixes): the two may be one file, which
  // Windows does not replace while it is open.
  file.close();
  report.reset();
  if (const hextab::Failure failure = output.commit()) {
    trouble_with(out, options, "output", failure.name, failure.error);
    out.close();
    return status_trouble;
  }
  return status_clean;
}

// Why --fix and --diff leave a table alone when its name leads to a
// descriptor of the process: the file behind it would be written through,
// never emptied or replaced.
constexpr const char* descriptor_reason =
    "names a descriptor of this process, not a file: name the file itself";

// Why --fix left a table as it is when it changed while it was fixed (an
// editor saved it): replaced, it would lose what was saved.
constexpr const char* changed_reason =
    "changed while it was fixed: left as it now is (run --fix again)";

// A table that --fix or --diff did not read: 2 and its line. (`mode` is the
// option.)
std::optional<int> refused(const hextab::FixOutcome& outcome, const std::string& name,
                           const char* mode) {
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

// --fix: the table rewritten with its fixes, each said in a line (but with
// -q), then its check as the run leaves it, made from the fixed bytes as
// they were written: its status is the check's. The lines wait until the
// table is replaced, so that none tells of a fix that a failure undid; with
// --all, which may make millions, the fixes go out as they come, and the
// check's lines after them.
int fix(hextab::ReportStream& out, const std::string& name, const Options& options) {
  const std::string shown_name = out.at_terminal() ? name : platform::printable_name(name);
  std::vector<std::string> held;
  hextab::FixReport report(shown_name, options.style.all, [&](const std::string& line) {
    if (options.style.quiet) return;
    if (options.style.all) {
      out.put(line);
    } else {
      held.push_back(line);
    }
  });
  std::unique_ptr<hextab::ReportStream> checked_lines;
  std::unique_ptr<hextab::TableReport> checked;
  const hextab::FixedTableCheck check_fixed = [&](hextab::ByteSource& text) {
    checked.reset();
    checked_lines = std::make_unique<hextab::ReportStream>(out);
    checked = std::make_unique<hextab::TableReport>(*checked_lines, name, options.style);
    return hextab::check_table(text, *checked);
  };
  const hextab::FixOutcome outcome =
      hextab::fix_in_place(name, report, check_fixed, options.style.fixes);
  if (const std::optional<int> status = refused(outcome, name, "--fix")) return *status;
  if (outcome.failure.changed_since_read) {
    return trouble_with(out, options, "table", outcome.failure.name, changed_reason);
  }
  if (outcome.failure) {
    return trouble_with(out, options, "table", outcome.failure.name, outcome.failure.error);
  }
  const auto check_status = [&] {
    const std::uint64_t warnings = report_table(*checked, outcome.check, options);
    checked_lines->hand_over();
    return warnings > 0 ? status_warnings : status_clean;
  };
  if (outcome.fix_too_long) {
    // The table keeps its text and so its warnings: checked as it is.
    complain_about(name, fix_too_long_reason);
    return std::max(check_status(), status_warnings);
  }
  if (!outcome.no_table.is_table()) {
    // Its warning says it once more, and remains.
    complain_about(name, not_a_table_reason(outcome.no_table));
    return std::max(check_status(), status_warnings);
  }
  report.finish();
  for (const std::string& line : held) out.put(line);
  return check_status();
}

// Where --diff writes: standard output as raw bytes, so that the diff is
// the same on Windows, gathered and written in large pieces.
class DiffOutput final : public hextab::ByteSink {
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

// --diff over every table: 1 when one has a change, 0 when none has, 2 when
// one cannot be read.
int diff(const Options& options) {
  DiffOutput output;
  hextab::ReportStream errors(stderr);  // JSON is refused with --diff: only the lines
  int status = status_clean;
  const std::string folder = platform::current_folder();
  hextab::DiffedFiles diffed;  // each once, under the first name that leads to it
  for (const std::string& name : options.tables) {
    table_in_hand = &name;
    // As git names it: from the current folder, where the diff applies.
    const std::optional<std::string> diff_name =
        hextab::path_in_folder(name, folder, platform::backslash_separates_names());
    if (!diff_name) {
      output.flush();
      complain_about(name,
                     "outside the current folder, where neither patch -p1 nor git apply could "
                     "apply its diff");
      status = status_trouble;
      continue;
    }
    const hextab::FixOutcome outcome =
        hextab::diff_of_table(name, *diff_name, output, diffed, options.style.fixes);
    if (const std::optional<int> refusal = refused(outcome, name, "--diff")) {
      output.flush();
      status = *refusal;
    } else if (outcome.failure) {
      status = trouble_with(errors, options, "table", outcome.failure.name, outcome.failure.error);
    } else if (outcome.fix_too_long) {
      output.flush();
      complain_about(name, fix_too_long_reason);
      status = std::max(status, status_warnings);
    } else if (!outcome.no_table.is_table()) {
      // The same line as --fix gives; no fix, and so no change.
      output.flush();
      complain_about(name, not_a_table_reason(outcome.no_table));
    } else if (outcome.changed && status == status_clean) {
      status = status_warnings;
    }
  }
  if (const int error = output.close()) return report_not_written(error);
  return status;
}

// --help and --version: a failed write is reported, never success.
int print_and_exit(const std::string& text) {
  hextab::ReportStream out(stdout);
  out.put(text);
  if (const int error = out.close()) return report_not_written(error);
  return status_clean;
}

int run(Options& options) {
  set_terminal_form(options, stdout);
  options.style.choice = &options.choice;
  const std::unique_ptr<hextab::ReportWriter> writer =
      hextab::make_report_writer(options.style.format, HEXTAB_VERSION);
  options.style.writer = writer.get();
  if (options.output != nullptr) return convert(options.tables.front(), options);
  if (options.diff) return diff(options);

  hextab::ReportStream out(stdout);
  int status = status_clean;
  for (const std::string& table : options.tables) {
    table_in_hand = &table;
    const int table_status = options.fix ? fix(out, table, options) : check(out, table, options);
    if (table_status > status) status = table_status;
  }
  finish_report(out, options);
  if (const int error = out.close()) return report_not_written(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::start_up();
  // On Windows, argv holds only what the ANSI code page can spell.
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  Options options;
  if (const std::string error = parse(arguments, options); !error.empty()) {
    return usage_error(error);
  }
  if (options.help) return print_and_exit(help_text);
  if (options.version) return print_and_exit(std::string(program) + " " + HEXTAB_VERSION + "\n");
  // An allocation that fails, on any thread (each hands what it threw to
  // this one), ends the run as hextab's do: one line, status 2, and on the
  // way out a temporary file removed, OUT or the table as it was.
  try {
    return run(options);
  } catch (const std::bad_alloc&) {
    complain_about(table_in_hand != nullptr ? *table_in_hand : "standard output", ENOMEM);
    return status_trouble;
  }
}
