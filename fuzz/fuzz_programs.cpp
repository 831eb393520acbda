// Fuzz target of hextab-check as a program: every input is a table file,
// saved under a name its first byte picks (a space, UTF-8, a backslash, a
// leading dash) and run through the real program, its options parsed as
// the command line gives them: checked in each format (text, JSON, GitHub
// commands, SARIF), fixed with --fix, diffed with --diff, converted with -o,
// with the word order the first byte picks and a code the second picks
// selected and ignored. The views must agree: the same status and counts in
// every format; the fixes shown in JSON and the replacements in SARIF,
// applied to the table, and the diff applied to it, give what --fix wrote;
// --fix's check is the check of the file it left; -o writes the reference's
// bytes or nothing; --select and --ignore split the findings. The first
// difference is printed and ends the run with abort(). POSIX only: it runs
// the program in a folder of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fix_agreement.hpp"
#include "json_value.hpp"
#include "reference_converter.hpp"
#include "test_support.hpp"

#ifndef HEXTAB_CHECK_PROGRAM
#define HEXTAB_CHECK_PROGRAM "hextab-check"
#endif

namespace {

using hextab::testing::JsonValue;
using hextab::testing::literal;

// The folder the program runs in, made once and removed at the exit (never
// destroyed before that, as a static string would be).
const std::string& work_folder() {
  static const std::string* const folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                                    "/hextab-programs-fuzz.XXXXXX");
    if (mkdtemp(pattern->data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(work_folder(), error);
    });
    return pattern;
  }();
  return *folder;
}

std::string program() {
  const char* given = std::getenv("HEXTAB_CHECK");
  return given != nullptr && *given != '\0' ? given : HEXTAB_CHECK_PROGRAM;
}

std::string read_file(const std::string& path, bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `arguments` in the work folder; its output and
// errors kept.
Ran run(const std::vector<std::string>& arguments) {
  const std::string& folder = work_folder();
  const std::string out_path = folder + "/.stdout", err_path = folder + "/.stderr";
  const std::string path = program();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("NO_COLOR");
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  Ran ran;
  int wait_status = 0;
  if (child < 0 || waitpid(child, &wait_status, 0) != child) {
    std::perror("fork");
    std::abort();
  }
  ran.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  ran.out = read_file(out_path);
  ran.err = read_file(err_path);
  return ran;
}

// Names the table is saved under (in the work folder), as the first byte
// picks.
constexpr std::string_view table_names[] = {
    "t.hex", "spd dump.hex", "\xC3\xBC.hex", "-leading-dash.hex", "back\\slash.hex", "a,b:c.hex",
};

struct Finding {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string severity;
  std::string code;
  const JsonValue* fix = nullptr;
};

struct JsonReport {
  std::vector<Finding> findings;
  std::vector<JsonValue> records;
  std::uint64_t bytes = 0, warnings = 0, notes = 0, fixable = 0;
  bool summary = false;
};

// The JSON Lines of one report, or the reason they do not read.
std::string read_json(const std::string& text, JsonReport& report) {
  for (const std::string_view line : hextab::testing::stored_lines(text)) {
    const std::optional<JsonValue> value = hextab::testing::parse_json(line);
    if (!value || line.back() != '\n') return "a JSON line that does not read: " + literal(line);
    report.records.push_back(*value);
  }
  for (const JsonValue& record : report.records) {
    const std::string& type = record["type"].string;
    if (type == "finding") {
      report.findings.push_back({record["line"].count(), record["column"].count(),
                                 record["severity"].string, record["code"].string,
                                 record["fix"].is_null() ? nullptr : &record["fix"]});
    } else if (type == "summary") {
      report.summary = true;
      report.bytes = record["bytes"].count();
      report.warnings = record["warnings"].count();
      report.notes = record["notes"].count();
      report.fixable = record["fixable"].count();
    }
  }
  return {};
}

// A fix as JSON or SARIF gives it: a span of a line and its new text.
struct Span {
  std::uint64_t line;
  hextab::LineFix fix;
};

// Applies the spans to the table, as fix_agreement's apply_shown_fixes does.
bool apply_spans(std::string_view table, const std::vector<Span>& spans, std::string& result) {
  std::vector<hextab::testing::ShownFix> shown;
  const std::vector<std::string_view> lines = hextab::testing::stored_lines(table);
  for (const Span& span : spans) {
    hextab::testing::ShownFix s{span.line, span.fix};
    // The old text, from the table: the span must name text of its line.
    if (span.line == 0 || span.line > lines.size()) return false;
    std::string_view line = lines[span.line - 1];
    if (span.line == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (span.fix.column == 0 || span.fix.column - 1 + span.fix.length > line.size()) return false;
    s.fix.old_text = std::string(line.substr(span.fix.column - 1, span.fix.length));
    shown.push_back(s);
  }
  return hextab::testing::apply_shown_fixes(table, shown, result);
}

// "NAME: N bytes, W warnings, K notes..." at the end of a text report.
bool text_summary(const std::string& text, std::uint64_t& bytes, std::uint64_t& warnings,
                  std::uint64_t& notes) {
  const std::vector<std::string_view> lines = hextab::testing::stored_lines(text);
  if (lines.empty()) return false;
  const std::string last(lines.back());
  const std::size_t at = last.rfind(": ");
  for (std::size_t from = at; from != std::string::npos; from = last.rfind(": ", from - 1)) {
    unsigned long long b = 0, w = 0, n = 0;
    if (std::sscanf(last.c_str() + from, ": %llu byte%*[s], %llu warning%*[s], %llu note", &b, &w,
                    &n) == 3 ||
        std::sscanf(last.c_str() + from, ": %llu byte, %llu warning%*[s], %llu note", &b, &w, &n) ==
            3 ||
        std::sscanf(last.c_str() + from, ": %llu byte%*[s], %llu warning, %llu note", &b, &w, &n) ==
            3 ||
        std::sscanf(last.c_str() + from, ": %llu byte, %llu warning, %llu note", &b, &w, &n) == 3) {
      bytes = b;
      warnings = w;
      notes = n;
      return true;
    }
    if (from == 0) break;
  }
  return false;
}

std::string first_difference(std::span<const std::uint8_t> file) {
  const std::uint8_t pick = file.empty() ? 0 : file[0];
  const std::uint8_t pick_code = file.size() > 1 ? file[1] : 0;
  const std::string table(file.begin(), file.end());
  const std::string name(table_names[pick % std::size(table_names)]);
  const std::string fixed_name = "fixed-" + name;
  const std::string& folder = work_folder();
  const std::string words = pick / std::size(table_names) % 3 == 1   ? "--words=little"
                            : pick / std::size(table_names) % 3 == 2 ? "--words=big"
                                                                     : "";
  // And the unsafe fixes, which the fixes shown and made then take in.
  const bool unsafe = pick / std::size(table_names) / 3 % 2 == 1;
  const auto with_words = [&](std::vector<std::string> arguments) {
    if (!words.empty()) arguments.insert(arguments.begin(), words);
    if (unsafe) arguments.insert(arguments.begin(), "--unsafe-fixes");
    return arguments;
  };
  // Where no "--" ends the options, a name that begins with a dash goes as ./NAME.
  const std::string bare = name.starts_with('-') ? "./" + name : name;
  write_file(folder + "/" + name, table);
  const std::string context = "table " + literal(name) + (words.empty() ? "" : ", " + words) +
                              (unsafe ? ", --unsafe-fixes" : "");
  const std::vector<std::string_view> table_lines = hextab::testing::stored_lines(table);

  // The check in each format.
  const Ran text = run(with_words({"--all", "--", name}));
  const Ran json = run(with_words({"--format=json", bare, "--all"}));
  const Ran github = run(with_words({"--all", "--format=github", "--", name}));
  const Ran sarif = run(with_words({"--format=sarif", "--all", "--", name}));
  for (const Ran* ran : {&text, &json, &github, &sarif}) {
    if (ran->status != 0 && ran->status != 1) {
      return context + ": a check ends with status " + std::to_string(ran->status) + ": " +
             ran->err;
    }
    if (ran->status != text.status) return context + ": the formats end with other statuses";
  }
  JsonReport report;
  if (std::string wrong = read_json(json.out, report); !wrong.empty())
    return context + ": " + wrong;
  std::uint64_t warnings = 0, notes = 0;
  for (const Finding& f : report.findings) (f.severity == "warning" ? warnings : notes) += 1;
  if (!report.summary || report.warnings != warnings || report.notes != notes) {
    return context + ": the JSON summary counts " + std::to_string(report.warnings) +
           " warnings, " + std::to_string(report.notes) + " notes, of " + std::to_string(warnings) +
           " and " + std::to_string(notes) + " findings";
  }
  if (text.status != (warnings > 0 ? 1 : 0)) {
    return context + ": status " + std::to_string(text.status) + " with " +
           std::to_string(warnings) + " warnings";
  }
  std::uint64_t text_bytes = 0, text_warnings = 0, text_notes = 0;
  if (!text_summary(text.out, text_bytes, text_warnings, text_notes) ||
      text_bytes != report.bytes || text_warnings != warnings || text_notes != notes) {
    return context + ": the text summary is not JSON's: " + literal(text.out);
  }
  // Every warning a ::warning command, no other line one.
  std::uint64_t github_warnings = 0;
  for (const std::string_view line : hextab::testing::stored_lines(github.out))
    github_warnings += line.starts_with("::warning ");
  if (github_warnings != warnings) {
    return context + ": " + std::to_string(github_warnings) + " ::warning commands for " +
           std::to_string(warnings) + " warnings";
  }
  const std::optional<JsonValue> log = hextab::testing::parse_json(sarif.out);
  if (!log || log->operator[]("runs").array.size() != 1) {
    return context + ": a SARIF log that does not read: " + literal(sarif.out);
  }
  const JsonValue& results = log->operator[]("runs").array[0]["results"];
  std::uint64_t sarif_warnings = 0, sarif_notes = 0;
  std::vector<Span> sarif_spans;
  for (const JsonValue& result : results.array) {
    (result["level"].string == "warning" ? sarif_warnings : sarif_notes) += 1;
    for (const JsonValue& fix : result["fixes"].array) {
      // An unsafe fix is made only with --unsafe-fixes.
      if (fix["properties"]["applicability"].string == "unsafe" && !unsafe) continue;
      for (const JsonValue& change : fix["artifactChanges"].array) {
        for (const JsonValue& replacement : change["replacements"].array) {
          const JsonValue& region = replacement["deletedRegion"];
          hextab::LineFix span;
          span.column = region["startColumn"].count();
          span.length = region["endColumn"].count() - span.column;
          const std::uint64_t line = region["startLine"].count();
          if (!region["endLine"].is_null() && region["endLine"].count() == line + 1 && line >= 1 &&
              line <= table_lines.size() && region["endColumn"].count() == 1) {
            // To the start of the next line: the rest of this one, its line
            // end too (on the first, after a byte order mark).
            std::string_view whole = table_lines[line - 1];
            if (line == 1 && whole.starts_with("\xEF\xBB\xBF")) whole.remove_prefix(3);
            span.length = whole.size() + 1 - span.column;
          }
          span.text = replacement["insertedContent"]["text"].string;
          sarif_spans.push_back({region["startLine"].count(), span});
        }
      }
    }
  }
  if (sarif_warnings != warnings || sarif_notes != notes) {
    return context + ": SARIF has " + std::to_string(sarif_warnings) + " warnings and " +
           std::to_string(sarif_notes) + " notes, for " + std::to_string(warnings) + " and " +
           std::to_string(notes);
  }

  // --fix on a copy, --diff of the table.
  write_file(folder + "/" + fixed_name, table);
  const Ran fix = run(with_words({"--fix", "--all", "--", fixed_name}));
  const Ran diff = run(with_words({"--diff", "--", name}));
  const std::string fixed = read_file(folder + "/" + fixed_name);
  if (fix.status != 0 && fix.status != 1) {
    return context + ": --fix ends with status " + std::to_string(fix.status) + ": " + fix.err;
  }
  if (diff.status != (diff.out.empty() ? 0 : 1) &&
      !(diff.status == 1 && diff.out.empty() && !diff.err.empty())) {
    return context + ": --diff ends with status " + std::to_string(diff.status) + " for the diff " +
           literal(diff.out);
  }
  if ((fixed == table) != diff.out.empty()) {
    return context + ": --fix " + (fixed == table ? "changed nothing" : "changed the table") +
           ", and --diff gave " + literal(diff.out);
  }
  // What the summary calls fixable with --fix, --fix fixes.
  if ((report.fixable > 0) != (fixed != table)) {
    return context + ": the check calls " + std::to_string(report.fixable) +
           " findings fixable with --fix, and --fix " +
           (fixed == table ? "leaves the table as it is: " + fix.err : "changes it");
  }
  // The check that --fix ends with is the check of the file it left.
  const Ran after = run(with_words({"--all", "--", fixed_name}));
  if (after.status != fix.status) {
    return context + ": --fix ends with status " + std::to_string(fix.status) +
           ", the check of the file it left with " + std::to_string(after.status);
  }
  const std::vector<std::string_view> fix_lines = hextab::testing::stored_lines(fix.out);
  const std::vector<std::string_view> after_lines = hextab::testing::stored_lines(after.out);
  if (fix_lines.size() < after_lines.size() ||
      !std::equal(after_lines.begin(), after_lines.end(),
                  fix_lines.end() - static_cast<std::ptrdiff_t>(after_lines.size()))) {
    return context + ": --fix's check " + literal(fix.out) + " is not the check " +
           literal(after.out) + " of the file it left";
  }
  if (fixed != table) {
    const bool utf16 = std::any_of(
        report.findings.begin(), report.findings.end(),
        [](const Finding& f) { return f.fix != nullptr && !(*f.fix)["encoding"].is_null(); });
    if (utf16) {
      if (!diff.out.starts_with("diff --git ") ||
          diff.out.find("\nGIT binary patch\n") == std::string::npos) {
        return context +
               ": a change of encoding whose diff is no binary patch: " + literal(diff.out);
      }
    } else {
      std::string patched;
      if (!hextab::testing::apply_diff(table, diff.out, patched) || patched != fixed) {
        return context + ": the diff " + literal(diff.out) + " gives " + literal(patched) +
               ", --fix wrote " + literal(fixed);
      }
      std::vector<Span> json_spans;
      for (const Finding& f : report.findings) {
        if (f.fix == nullptr || ((*f.fix)["applicability"].string == "unsafe" && !unsafe)) {
          continue;
        }
        const JsonValue& fix_value = (*f.fix)["wrap"].is_null() ? *f.fix : (*f.fix)["wrap"];
        hextab::LineFix span;
        span.column = fix_value["column"].count();
        span.length = fix_value["length"].count();
        span.text = fix_value["text"].string;
        json_spans.push_back({f.line, span});
      }
      std::string applied;
      if (!apply_spans(table, json_spans, applied) || applied != fixed) {
        return context + ": the JSON fixes give " + literal(applied) + ", --fix wrote " +
               literal(fixed);
      }
      if (!apply_spans(table, sarif_spans, applied) || applied != fixed) {
        return context + ": the SARIF replacements give " + literal(applied) + ", --fix wrote " +
               literal(fixed);
      }
    }
  }

  // -o: the reference's bytes, or nothing.
  const std::string output = folder + "/out.bin";
  unlink(output.c_str());
  const Ran strict = run({"-o", "out.bin", "--", name});
  bool written = false;
  const std::string bytes = read_file(output, &written);
  const reference::Conversion want = reference::convert(file);
  if (strict.status == 0) {
    if (!written || bytes != std::string(want.bytes.begin(), want.bytes.end()) || warnings > 0) {
      return context + ": -o succeeds with " + std::to_string(warnings) + " warnings, writing " +
             literal(bytes);
    }
  } else if (written || (warnings > 0 && strict.status == 0)) {
    return context + ": -o ends with status " + std::to_string(strict.status) + " and writes " +
           literal(bytes);
  }
  if (warnings > 0 && strict.status == 0) return context + ": -o commits a table with warnings";

  // --select and --ignore of one code split the findings.
  if (!report.findings.empty()) {
    const std::string code = report.findings[pick_code % report.findings.size()].code;
    const Ran selected = run(with_words({"--json", "--all", "--select=" + code, bare}));
    const Ran ignored = run(with_words({"--json", "--all", "--ignore", code, bare}));
    JsonReport s, i;
    if (std::string wrong = read_json(selected.out, s) + read_json(ignored.out, i); !wrong.empty())
      return context + ": " + wrong;
    std::size_t with_code = 0;
    for (const Finding& f : report.findings) with_code += f.code == code;
    const bool split =
        s.findings.size() == with_code && i.findings.size() == report.findings.size() - with_code &&
        std::all_of(s.findings.begin(), s.findings.end(),
                    [&](const Finding& f) { return f.code == code; }) &&
        std::none_of(i.findings.begin(), i.findings.end(),
                     [&](const Finding& f) { return f.code == code; }) &&
        selected.status == (s.warnings > 0 ? 1 : 0) && ignored.status == (i.warnings > 0 ? 1 : 0);
    if (!split) {
      return context + ": --select=" + code + " and --ignore=" + code + " give " +
             std::to_string(s.findings.size()) + " and " + std::to_string(i.findings.size()) +
             " findings of " + std::to_string(report.findings.size()) + ", " +
             std::to_string(with_code) + " with the code";
    }
  }
  unlink((folder + "/" + name).c_str());
  unlink((folder + "/" + fixed_name).c_str());
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::string difference = first_difference(file);
  if (!difference.empty()) hextab::testing::abort_with_input("hextab-check", file, difference);
  return 0;
}
