// hextab-check TABLE...: says what each table loses when hextab converts it;
// with -o, converts one table as hextab does, but only when it loses nothing.
// This file parses the command line and hands it to one mode (modes.hpp).
#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/check/check_program.hpp"
#include "programs/check/modes.hpp"
#include "programs/check/table_settings.hpp"

#ifndef HEXTAB_VERSION
#define HEXTAB_VERSION "unknown"
#endif

namespace {

namespace platform = hextab::platform;
using namespace hextab::check_program;

constexpr char help_text[] =
    "Usage: hextab-check [OPTION]... TABLE...\n"
    "  or:  hextab-check -o OUT [OPTION]... TABLE\n"
    "Reads each TABLE exactly as hextab does and reports what it loses: words that\n"
    "give no byte or another byte than they spell, comment lines that give bytes,\n"
    "address lines, text after a Ctrl-Z, and tables too long for hextab. A TABLE of -\n"
    "is standard input; a folder stands for the files under it that the include of\n"
    "its hextab.toml names, but for hidden folders and what git ignores.\n"
    "\n"
    "  -o, --output=OUT      write hextab's bytes for TABLE to OUT, only when it has\n"
    "                        no warning (else OUT stays as it was); comment-line,\n"
    "                        address-line, utf-16, binary and too-long are always\n"
    "                        reported with it, and none of them can be ignored;\n"
    "                        nor can trailing-comment where the comment gives bytes\n"
    "      --expect-bytes=N  a warning when a table gives other than N bytes\n"
    "  -q, --quiet           only warnings, the summary of a table with one, and\n"
    "                        the total when a table has one\n"
    "      --statistics      the count of each code over all tables, and of those\n"
    "                        fixable, in place of the findings (text and json)\n"
    "      --fix             rewrite each TABLE with the fixes of its findings, where\n"
    "                        the bytes meant are beyond doubt; then check it\n"
    "      --diff            print those fixes as a unified diff; change no file\n"
    "      --words=ORDER     split runs of 4, 8 or 16 digits, which may be 16-, 32-\n"
    "                        or 64-bit words, into bytes: little (last pair first)\n"
    "                        or big (in the order of the text); else not fixed\n"
    "      --unsafe-fixes    --fix and --diff also delete comment lines that give\n"
    "                        bytes, trailing comments, and address lines where the\n"
    "                        bytes before them end, which changes what TABLE says\n"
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
    "      --config=FILE     take the settings of FILE for every table, not of the\n"
    "                        hextab.toml nearest each (from its folder up to the\n"
    "                        repository's root); options here override them\n"
    "      --isolated        take no configuration file\n"
    "      --stdin-filename=NAME  standard input's name (for a TABLE of -, or\n"
    "                        none) in the reports and where hextab.toml is found\n"
    "      --force-exclude   leave out a TABLE that the include and exclude of its\n"
    "                        configuration leave out, as a folder's files (for a\n"
    "                        hook, which names every file of a commit)\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Each finding reads TABLE:LINE:COLUMN: warning: TEXT (or note:); after each\n"
    "table comes TABLE: N bytes, W warnings, K notes, where N is the number of\n"
    "bytes hextab writes for it; it ends in \", F fixable with --fix\" when --fix\n"
    "would mend F of the findings, and \" (U more with --unsafe-fixes)\" when that\n"
    "option would mend U more. After two or more tables one total line counts\n"
    "them, those with findings and those not read, and adds up their findings.\n"
    "\n"
    "Exit status: 0 when no table has a warning (and OUT is written), 1 when one\n"
    "has (and OUT is not), 2 when a table could not be read, OUT could not be\n"
    "written, or the command line is wrong. With --fix, 1 when a warning remains;\n"
    "with --diff, 1 when there is a change and 0 when there is none. --fix - reads\n"
    "standard input and writes the table to keep to standard output, the report\n"
    "to standard error.\n";

int usage_error(const std::string& reason) {
  write_error(std::string(program) + ": " + reason + " (see " + program + " --help)\n");
  return status_trouble;
}

// ------------------------------------------------------------ options --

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

// Takes an option's value (null for none) into `options`: the message of a
// usage error, or an empty string.
using TakeOption = std::string (*)(Options& options, const char* value);

std::string take_output(Options& options, const char* value) {
  options.output = value;
  return {};
}
std::string take_expected_bytes(Options& options, const char* value) {
  options.expected_bytes = byte_count(value);
  if (!options.expected_bytes) {
    return "bad byte count '" + std::string(value) + "': give a number of bytes";
  }
  return {};
}
std::string take_quiet(Options& options, const char*) {
  options.style.quiet = true;
  return {};
}
std::string take_statistics(Options& options, const char*) {
  options.style.statistics = true;
  return {};
}
std::string take_json(Options& options, const char*) {
  options.style.format = hextab::ReportFormat::json;
  options.format_option = "--json";
  return {};
}
std::string take_format(Options& options, const char* value) {
  const std::optional<hextab::ReportFormat> format = hextab::report_format_named(value);
  if (!format) return "bad format '" + std::string(value) + "': give text, json, github or sarif";
  options.style.format = *format;
  options.format_option = "--format=" + std::string(value);
  return {};
}
std::string take_select(Options& options, const char* value) {
  options.selects = true;
  const std::optional<std::string> unknown = options.choice.select(value);
  return unknown ? "unknown code '" + *unknown + "' for --select" : std::string();
}
std::string take_ignore(Options& options, const char* value) {
  const std::optional<std::string> unknown = options.choice.ignore(value);
  return unknown ? "unknown code '" + *unknown + "' for --ignore" : std::string();
}
std::string take_config(Options& options, const char* value) {
  options.config = value;
  return {};
}
std::string take_stdin_name(Options& options, const char* value) {
  if (value[0] == '\0') return "option '--stdin-filename' needs a file name";
  options.stdin_name = value;
  return {};
}
std::string take_isolated(Options& options, const char*) {
  options.isolated = true;
  return {};
}
std::string take_force_exclude(Options& options, const char*) {
  options.force_exclude = true;
  return {};
}
std::string take_all(Options& options, const char*) {
  options.style.all = true;
  return {};
}
std::string take_help(Options& options, const char*) {
  options.help = true;
  return {};
}
std::string take_version(Options& options, const char*) {
  options.version = true;
  return {};
}
std::string take_fix(Options& options, const char*) {
  options.fix = true;
  return {};
}
std::string take_diff(Options& options, const char*) {
  options.diff = true;
  return {};
}
// --color and --source: bare, they mean always, as a bare --color does for
// ls and grep.
std::string take_when(hextab::view::When& when, const char* option, const char* value) {
  const std::optional<hextab::view::When> named =
      value != nullptr ? hextab::view::when_named(value) : hextab::view::When::always;
  if (!named) {
    return "bad value '" + std::string(value) + "' for --" + option +
           ": give auto, always or never";
  }
  when = *named;
  return {};
}
std::string take_colour(Options& options, const char* value) {
  return take_when(options.colour, "color", value);
}
std::string take_source(Options& options, const char* value) {
  return take_when(options.source, "source", value);
}
std::string take_unsafe_fixes(Options& options, const char*) {
  options.style.fixes.unsafe = true;
  return {};
}
std::string take_words(Options& options, const char* value) {
  const std::string_view order = value;
  if (order != "little" && order != "big") {
    return "bad value '" + std::string(order) + "' for --words: give little or big";
  }
  options.style.fixes.words =
      order == "little" ? hextab::WordOrder::little : hextab::WordOrder::big;
  return {};
}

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
  unsafe_fixes_option,
  format_option,
  select_option,
  ignore_option,
  config_option,
  isolated_option,
  statistics_option,
  stdin_name_option,
  force_exclude_option,
};

// Each option: its long name, whether it takes a value, its letter or
// value, what its value must be (for the line that says it is missing) and
// what takes it.
struct OptionRule {
  const char* name;
  int has_arg;
  int value;
  const char* needs;
  TakeOption take;
};
constexpr OptionRule option_rules[] = {
    {"output", required_argument, 'o', "a file name", take_output},
    {"expect-bytes", required_argument, expect_bytes_option, "a number", take_expected_bytes},
    {"quiet", no_argument, 'q', nullptr, take_quiet},
    {"json", no_argument, json_option, nullptr, take_json},
    {"format", required_argument, format_option, "text, json, github or sarif", take_format},
    {"select", required_argument, select_option, "a list of codes", take_select},
    {"ignore", required_argument, ignore_option, "a list of codes", take_ignore},
    {"all", no_argument, all_option, nullptr, take_all},
    {"help", no_argument, 'h', nullptr, take_help},
    {"version", no_argument, version_option, nullptr, take_version},
    {"fix", no_argument, fix_option, nullptr, take_fix},
    {"diff", no_argument, diff_option, nullptr, take_diff},
    {"color", optional_argument, color_option, "auto, always or never", take_colour},
    {"source", optional_argument, source_option, "auto, always or never", take_source},
    {"words", required_argument, words_option, "little or big", take_words},
    {"unsafe-fixes", no_argument, unsafe_fixes_option, nullptr, take_unsafe_fixes},
    {"config", required_argument, config_option, "a file name", take_config},
    {"isolated", no_argument, isolated_option, nullptr, take_isolated},
    {"statistics", no_argument, statistics_option, nullptr, take_statistics},
    {"stdin-filename", required_argument, stdin_name_option, "a file name", take_stdin_name},
    {"force-exclude", no_argument, force_exclude_option, nullptr, take_force_exclude},
};
constexpr std::size_t option_count = std::size(option_rules);

// The rules as getopt_long takes them, ended by a null entry.
constexpr std::array<option, option_count + 1> long_options = [] {
  std::array<option, option_count + 1> options{};
  for (std::size_t at = 0; at < option_count; ++at) {
    const OptionRule& rule = option_rules[at];
    options[at] = {rule.name, rule.has_arg, nullptr, rule.value};
  }
  return options;
}();
// '-': names are handed back in their place, so options may stand anywhere
// (whatever POSIXLY_CORRECT says, in glibc); ':': a missing value is told
// apart from an unknown option.
constexpr char short_options[] = "-:o:qh";

const OptionRule* rule_for(int value) {
  const auto found = std::find_if(std::begin(option_rules), std::end(option_rules),
                                  [value](const OptionRule& rule) { return rule.value == value; });
  return found != std::end(option_rules) ? found : nullptr;
}

// What getopt_long refused, as one line: `argument` is the word it was
// reading, `known` the option it matched, if any.
std::string refusal(std::string_view argument, int known) {
  if (!argument.starts_with("--")) {
    if (known == 'o') return "option '-o' needs a file name";
    // A letter beyond ASCII is more than one byte: the word shows it whole.
    if (known <= 0 || known >= 0x80) return "unknown option '" + std::string(argument) + "'";
    return "unknown option '-" + std::string(1, static_cast<char>(known)) + "'";
  }
  const OptionRule* const rule = known != 0 ? rule_for(known) : nullptr;
  if (rule == nullptr) return "unknown option '" + std::string(argument) + "'";
  const std::string spelled = std::string("--") + rule->name;
  if (rule->has_arg == no_argument) return "option '" + spelled + "' takes no value";
  return "option '" + spelled + "' needs " + rule->needs;
}

// What -o keeps: its warnings, none of which may be ignored.
std::string keep_under_output(Options& options) {
  if (options.output == nullptr) return {};  // kept by -o alone
  for (const KeptWarning& kept : kept_under_output) {
    if (options.choice.ignores(kept.code)) {
      return std::string("option '--ignore=") + kept.code + "' does not go with '-o', which " +
             "never writes " + kept.never_written + ": " + kept.instead;
    }
    options.choice.keep(kept.code);
  }
  options.choice.keep_giving_bytes(kept_under_output_giving_bytes);
  return {};
}

// The options that do not go together, or not with the tables named.
std::string check_together(Options& options) {
  const bool reads_standard_input =
      std::find(options.tables.begin(), options.tables.end(), "-") != options.tables.end();
  if (options.stdin_name != nullptr && !reads_standard_input) {
    // Named, standard input is the table when no other is.
    if (!options.tables.empty()) {
      return "option '--stdin-filename' names standard input, which is no TABLE here: give -";
    }
    options.tables.emplace_back("-");
  }
  if (options.tables.empty()) return "no table named";
  if (options.output != nullptr && options.tables.size() > 1) {
    return "option '-o' takes one table, not " + std::to_string(options.tables.size());
  }
  const int modes =
      (options.output != nullptr ? 1 : 0) + (options.fix ? 1 : 0) + (options.diff ? 1 : 0);
  if (modes > 1) return "options '-o', '--fix' and '--diff' go one at a time";
  if (options.config != nullptr && options.isolated) {
    return "options '--config' and '--isolated' go one at a time";
  }
  // -o names the one table a build step makes its output from.
  if (options.output != nullptr && options.force_exclude) {
    return "options '-o' and '--force-exclude' do not go together";
  }
  if (std::string error = keep_under_output(options); !error.empty()) return error;
  if ((options.fix || options.diff) && options.style.format != hextab::ReportFormat::text) {
    return "option '" + options.format_option + "' does not go with '--fix' or '--diff'";
  }
  if (options.style.statistics && (options.fix || options.diff)) {
    return std::string("option '--statistics' does not go with '") +
           (options.fix ? "--fix" : "--diff") + "'";
  }
  if (options.style.statistics && options.style.format != hextab::ReportFormat::text &&
      options.style.format != hextab::ReportFormat::json) {
    return "option '--statistics' does not go with '" + options.format_option +
           "': give text or json";
  }
  if (options.fix && options.tables.size() > 1 &&
      std::find(options.tables.begin(), options.tables.end(), "-") != options.tables.end()) {
    return "option '--fix' takes standard input (-) alone: it writes the fixed table to "
           "standard output";
  }
  return {};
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
    const int got = getopt_long(count, words.data(), short_options, long_options.data(), nullptr);
    if (got == -1) break;
    if (got == 1) {  // a name, in its place
      options.tables.emplace_back(optarg);
      continue;
    }
    const OptionRule* const rule = rule_for(got);  // none for '?' and ':'
    if (rule == nullptr) {
      return refusal(reading < count ? words[static_cast<std::size_t>(reading)] : "", optopt);
    }
    if (std::string error = rule->take(options, optarg); !error.empty()) return error;
    if (options.help || options.version) return {};  // the rest unread
  }
  // After "--": names only.
  for (int at = optind; at < count; ++at)
    options.tables.emplace_back(words[static_cast<std::size_t>(at)]);
  return check_together(options);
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
  if (options.output != nullptr) {
    take_choices_of_table(options, 0);
    return convert_table(options);
  }
  if (options.diff) return diff_tables(options);
  if (options.fix) return fix_tables(options);
  return check_tables(options);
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
  // Each table's configuration, before any table is read.
  if (const std::optional<SettingsFault> fault = read_table_settings(options)) {
    if (fault->usage) return usage_error(fault->name + ": " + fault->reason);
    complain_about(fault->name, fault->reason);
    return status_trouble;
  }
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
