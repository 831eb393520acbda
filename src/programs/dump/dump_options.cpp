#include "programs/dump/dump_options.hpp"

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hextab {

const char dump_usage_text[] =
    "Usage: hextab-dump [OPTION]... BYTES [TABLE]\n"
    "Write the table of upper-case hex pairs that hextab turns back into exactly\n"
    "the bytes of BYTES: one space between pairs, a line end after every line.\n"
    "With no TABLE, or when TABLE is -, write to standard output; when BYTES is -,\n"
    "read standard input.\n"
    "\n"
    "  -w, --width=N  N pairs a line, 1 to 32 (default 16)\n"
    "      --crlf     end lines with CR LF (default LF)\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "A table holds at most 1,999,999 lines: 31,999,984 bytes at the default width,\n"
    "63,999,968 with -w 32. Larger input is refused before anything is written.\n"
    "\n"
    "Exit status: 0 on success, 1 when the input is too large or a file cannot be\n"
    "read or written, 2 on a usage error.\n";

namespace {

// Codes past every character, for the long options that have no letter.
enum : int { crlf_option = 256, version_option };

constexpr option long_options[] = {
    {"width", required_argument, nullptr, 'w'},
    {"crlf", no_argument, nullptr, crlf_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// "-": each name comes back in its place as code 1, so that options may
// follow names whatever POSIXLY_CORRECT says. ":": no message of getopt's
// own for a missing value.
constexpr char short_options[] = "-:hw:";
constexpr int name_code = 1;

// One or two decimal digits, 1 to 32: no sign, no spaces.
bool read_width(std::string_view given, std::uint32_t& width) {
  if (given.empty() || given.size() > 2) return false;
  std::uint32_t value = 0;
  for (const char digit : given) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
  }
  if (value < 1 || value > max_table_width) return false;
  width = value;
  return true;
}

// The usage error of an option that getopt_long refused. `word` is the
// argument it was reading: the option as written, with any "=value". An
// unknown letter is named alone, as it may stand among others ("-hx").
std::string refusal(int option_code, std::string_view word) {
  switch (option_code) {
    case 'w':
      return word.starts_with("--") ? "option '--width' needs a number"
                                    : "option '-w' needs a number";
    case 'h':
    case crlf_option:
    case version_option:
      return "option '" + std::string(word.substr(0, word.find('='))) + "' takes no value";
    case 0:  // no long option begins with what is written, or several do ("--=5")
      return "unknown option '" + std::string(word) + "'";
    default:
      return "unknown option '-" + std::string(1, static_cast<char>(option_code)) + "'";
  }
}

}  // namespace

std::string parse_dump_options(std::vector<std::string>& arguments, DumpOptions& options) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  std::vector<const char*> names;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
    if (code == -1) break;
    switch (code) {
      case name_code:
        names.push_back(optarg);
        break;
      case 'w':
        if (!read_width(optarg, options.layout.width)) {
          return "bad width '" + std::string(optarg) + "': give 1 to 32 pairs a line";
        }
        break;
      case crlf_option:
        options.layout.crlf = true;
        break;
      case 'h':
        options.help = true;
        break;
      case version_option:
        options.version = true;
        break;
      default:  // '?' or ':', the option in optopt (glibc and MinGW-w64 differ in which)
        return refusal(optopt, argv[static_cast<std::size_t>(optind - 1)]);
    }
  }
  // After "--".
  for (int at = optind; at < argc; ++at) names.push_back(argv[static_cast<std::size_t>(at)]);

  if (options.help || options.version) return {};
  if (names.empty()) return "no BYTES file named";
  if (names.size() > 2) return "unexpected argument '" + std::string(names[2]) + "'";
  options.bytes_name = names[0];
  if (names.size() == 2 && std::string_view(names[1]) != "-") options.table_name = names[1];
  return {};
}

}  // namespace hextab
