// hextab-check TABLE...: says what each table loses when hextab converts it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_source.hpp"
#include "system/platform.hpp"
#include "table/count_of.hpp"
#include "table/table_check.hpp"

#ifndef HEXTAB_VERSION
#define HEXTAB_VERSION "unknown"
#endif

namespace {

constexpr const char* program = "hextab-check";
constexpr int status_clean = 0;
constexpr int status_warnings = 1;
constexpr int status_trouble = 2;  // a table could not be read, or a usage error
constexpr std::uint64_t findings_shown = 100;

constexpr char help_text[] =
    "Usage: hextab-check [--json] [--all] TABLE...\n"
    "Reads each TABLE exactly as hextab does and reports what it loses: words that\n"
    "give no byte or another byte than they spell, comment and address lines that\n"
    "give bytes, text after a Ctrl-Z, and tables too long for hextab.\n"
    "\n"
    "  --json     one JSON object a line: each finding, then a summary of each table\n"
    "  --all      every finding (else the first 100 of each table)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Each finding reads TABLE:LINE:COLUMN: warning: TEXT (or note:); after each\n"
    "table comes TABLE: N bytes, W warnings, K notes, where N is the number of\n"
    "bytes hextab writes for it.\n"
    "\n"
    "Exit status: 0 when no table has a warning, 1 when one has, 2 when a table\n"
    "could not be read or the command line is wrong.\n";

// Standard output, with the first error kept: a failed write is never success.
class Output {
 public:
  void put(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && error_ == 0) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  int close() {
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return error_;
  }

 private:
  int error_ = 0;
};

Output output;

void write_error(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void complain(const std::string& line) {
  write_error(std::string(program) + ": " + line + "\n");
}

// "hextab-check: NAME: reason". A terminal shows the name as the text it is
// (on Windows any name, at a console); a file or a pipe gets it as names
// are shown there.
void complain_about(const std::string& name, int error) {
  const std::string reason = std::strerror(error);
  const std::string prefix = std::string(program) + ": ";
  if (hextab::platform::write_to_terminal(stderr, prefix + name + ": " + reason + "\n")) return;
  write_error(prefix + hextab::platform::printable_name(name) + ": " + reason + "\n");
}

int usage_error(const std::string& reason) {
  complain(reason + " (see " + program + " --help)");
  return status_trouble;
}

// ----------------------------------------------------------------- JSON --

// Length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// A JSON string; a byte that is not part of valid UTF-8 becomes U+FFFD and
// sets `lossy`.
std::string json_string(std::string_view text, bool* lossy = nullptr) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence(text, at);
    if (length == 0) {
      json += "\\ufffd";
      if (lossy != nullptr) *lossy = true;
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text, at, length);
    }
    at += length;
  }
  return json + "\"";
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text += i <= count ? digits[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

// `"table":NAME` and, when the name is not valid UTF-8, its exact bytes.
std::string json_table(std::string_view name) {
  bool lossy = false;
  std::string json = "\"table\":" + json_string(name, &lossy);
  if (lossy) json += ",\"table_base64\":\"" + base64(name) + "\"";
  return json;
}

// --------------------------------------------------------------- report --

using hextab::count_of;

// Prints the findings of one table as they come, up to the cap.
class Printer final : public hextab::FindingSink {
 public:
  // `table` as the platform gives names (UTF-8 on Windows), for JSON; text
  // lines show it as diagnostics do.
  Printer(const std::string& table, bool json, bool all)
      : table_(table),
        shown_name_(hextab::platform::printable_name(table)),
        json_(json),
        all_(all) {}

  void found(const hextab::Finding& finding) override {
    if (!all_ && shown_ == findings_shown) {
      ++left_out_;
      return;
    }
    ++shown_;
    const char* severity =
        hextab::severity_of(finding.kind) == hextab::Severity::warning ? "warning" : "note";
    if (json_) {
      output.put("{\"type\":\"finding\"," + json_table(table_) + ",\"line\":" +
                 std::to_string(finding.line) + ",\"column\":" + std::to_string(finding.column) +
                 ",\"severity\":\"" + severity + "\",\"kind\":\"" + hextab::name_of(finding.kind) +
                 "\",\"message\":" + json_string(finding.text) + "}\n");
    } else {
      output.put(shown_name_ + ":" + std::to_string(finding.line) + ":" +
                 std::to_string(finding.column) + ": " + severity + ": " + finding.text + "\n");
    }
  }

  void summary(const hextab::CheckResult& result) {
    if (left_out_ > 0) {
      if (json_) {
        output.put("{\"type\":\"more\"," + json_table(table_) +
                   ",\"findings\":" + std::to_string(left_out_) + "}\n");
      } else {
        output.put(shown_name_ + ": " + count_of(left_out_, "more finding", "more findings") +
                   " not shown (--all shows every one)\n");
      }
    }
    if (json_) {
      output.put("{\"type\":\"summary\"," + json_table(table_) + ",\"bytes\":" +
                 std::to_string(result.bytes) + ",\"warnings\":" + std::to_string(result.warnings) +
                 ",\"notes\":" + std::to_string(result.notes) + "}\n");
    } else {
      output.put(shown_name_ + ": " + count_of(result.bytes, "byte", "bytes") + ", " +
                 count_of(result.warnings, "warning", "warnings") + ", " +
                 count_of(result.notes, "note", "notes") + "\n");
    }
  }

 private:
  const std::string& table_;
  std::string shown_name_;
  bool json_;
  bool all_;
  std::uint64_t shown_ = 0;
  std::uint64_t left_out_ = 0;
};

// Checks one table; returns the exit status it calls for.
int check(const std::string& name, bool json, bool all) {
  hextab::platform::File file;
  if (const int error = hextab::platform::open_for_reading(name.c_str(), file)) {
    complain_about(name, error);
    return status_trouble;
  }
  hextab::FileSource source(file);
  Printer printer(name, json, all);
  const hextab::CheckResult result = hextab::check_table(source, printer);
  if (result.read_error != 0) {
    complain_about(name, result.read_error);
    return status_trouble;
  }
  printer.summary(result);
  return result.warnings > 0 ? status_warnings : status_clean;
}

}  // namespace

int main(int argc, char** argv) {
  hextab::platform::start_up();
  bool json = false;
  bool all = false;
  // On Windows, argv holds only what the ANSI code page can spell.
  const std::vector<std::string> arguments = hextab::platform::program_arguments(argc, argv);
  std::vector<std::string> tables;
  bool options_end = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      tables.push_back(arguments[i]);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    // As GNU programs do, a long option may be cut short while it stays
    // unambiguous, which here is down to its first letter: --j is --json.
    const char* option = nullptr;
    for (const char* name : {"--json", "--all", "--help", "--version"}) {
      if (argument.size() > 2 && std::string_view(name).starts_with(argument)) option = name;
    }
    if (option == nullptr) return usage_error("unknown option '" + std::string(argument) + "'");
    const std::string_view name = option;
    if (name == "--json") {
      json = true;
    } else if (name == "--all") {
      all = true;
    } else if (name == "--help") {
      output.put(help_text);
      return output.close() == 0 ? status_clean : status_trouble;
    } else {
      output.put(std::string(program) + " " + HEXTAB_VERSION + "\n");
      return output.close() == 0 ? status_clean : status_trouble;
    }
  }
  if (tables.empty()) return usage_error("no table named");

  int status = status_clean;
  for (const std::string& table : tables) {
    const int table_status = check(table, json, all);
    if (table_status > status) status = table_status;
  }
  if (const int error = output.close()) {
    complain_about("standard output", error);
    return status_trouble;
  }
  return status;
}
