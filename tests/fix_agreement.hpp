// The fixer on one table file, against itself, the checker and the converter:
// fed whole, in small blocks and through reads of random lengths it must give
// the same fixed text and fixes; a table without a fix comes back byte for
// byte; the fixed table has nothing left to fix; it gives every warning of
// the table that no fix covered, and no other; the bytes of the table are
// all among its bytes, in order; its unified diff, applied to the table by
// the small patcher below, gives the fixed text; and so do the fixes shown
// with the checker's findings, applied to the table as stored (the wider
// where two overlap). Shared by the unit test
// and the fuzz target; plain C++, no test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check_agreement.hpp"
#include "pipeline_check.hpp"
#include "table/fix/finding_fix.hpp"
#include "table/fix/git_binary_patch.hpp"
#include "table/fix/line_fix.hpp"
#include "table/fix/table_fix.hpp"
#include "table/fix/unified_diff.hpp"

namespace hextab::testing {

struct FixRecord {
  FixKind kind;
  std::uint64_t line;
  std::uint64_t column;
  std::uint64_t length;
  std::string old_text;
  std::string text;
  bool operator==(const FixRecord&) const = default;
};

class FixList final : public FixSink {
 public:
  void fixed(std::span<const FixView> fixes) override {
    for (const FixView& fix : fixes) {
      list.push_back({fix.kind, fix.line, fix.column, fix.length, std::string(fix.old_text),
                      std::string(fix.text)});
    }
  }
  std::vector<FixRecord> list;
};

// Asks for no fix one by one: only how many.
class FixCounter final : public FixSink {
 public:
  void fixed(std::span<const FixView> fixes) override { count += fixes.size(); }
  bool wants_each() const override { return false; }
  void counted(std::uint64_t fixes) override { count += fixes; }
  std::uint64_t count = 0;
};

struct FixRun {
  FixResult result;
  std::string fixed;
  std::vector<FixRecord> fixes;
  std::string diff;
};

inline std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The fixes and the diff of `file`; the diff made in as many passes as it
// takes with `hunks_held` hunks found in each.
inline FixRun run_fix(std::span<const std::uint8_t> file, const Feed& feed,
                      std::string_view name = "t.hex",
                      std::size_t hunks_held = UnifiedDiff::default_hunks_held,
                      const FixOptions& options = {}) {
  ExactSink fixed;
  ExactSink diff_text;
  FixList fixes;
  UnifiedDiff diff(name, diff_text, UnifiedDiff::default_context, hunks_held);
  const FixResult result = read_fed(file, feed, [&](ByteSource& source) {
    return fix_table(source, fixed, fixes, &diff, feed.block_size, options);
  });
  if (diff.binary()) {
    const std::string patch = git_binary_patch(name, file, fixed.bytes_);
    diff_text.write(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size());
  }
  while (diff.end_of_pass()) {
    ExactSink again;
    FixCounter counter;
    read_fed(file, feed, [&](ByteSource& source) {
      return fix_table(source, again, counter, &diff, feed.block_size, options);
    });
  }
  return {result, as_string(fixed.bytes_), std::move(fixes.list), as_string(diff_text.bytes_)};
}

inline std::string show(const FixRecord& fix) {
  return std::to_string(fix.line) + ":" + std::to_string(fix.column) + "+" +
         std::to_string(fix.length) + " " + name_of(fix.kind) + " " + literal(fix.old_text) +
         " -> " + literal(fix.text);
}

inline std::string show(const std::vector<FixRecord>& fixes) {
  std::string shown;
  for (const FixRecord& fix : fixes) shown += "\n    " + show(fix);
  return shown.empty() ? " (none)" : shown;
}

// Applies a unified diff to `old_text` as patch does, strictly: every
// context and removed line must match. False when the diff does not apply.
inline bool apply_diff(std::string_view old_text, std::string_view diff, std::string& result) {
  std::vector<std::string_view> old_lines;
  for (std::size_t at = 0; at < old_text.size();) {
    const std::size_t end = std::min(old_text.find('\n', at), old_text.size() - 1) + 1;
    old_lines.push_back(old_text.substr(at, end - at));
    at = end;
  }
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < diff.size();) {
    const std::size_t end = std::min(diff.find('\n', at), diff.size() - 1) + 1;
    lines.push_back(diff.substr(at, end - at));
    at = end;
  }
  result.clear();
  std::size_t next_old = 0;  // from 0
  std::size_t i = 0;
  if (!lines.empty()) {
    if (lines.size() < 2 || !lines[0].starts_with("--- ") || !lines[1].starts_with("+++ ")) {
      return false;
    }
    i = 2;
  }
  while (i < lines.size()) {
    unsigned long old_start = 0, old_count = 1, new_start = 0, new_count = 1;
    const std::string header(lines[i]);
    if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu,%lu @@", &old_start, &old_count, &new_start,
                    &new_count) != 4) {
      old_count = new_count = 1;
      unsigned long a = 0, b = 0;
      if (std::sscanf(header.c_str(), "@@ -%lu +%lu,%lu @@", &a, &new_start, &b) == 3) {
        old_start = a;
        new_count = b;
      } else if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu @@", &a, &b, &new_start) == 3) {
        old_start = a;
        old_count = b;
      } else if (std::sscanf(header.c_str(), "@@ -%lu +%lu @@", &a, &b) == 2) {
        old_start = a;
        new_start = b;
      } else {
        return false;
      }
    }
    if (old_start == 0 || old_start - 1 < next_old || old_start - 1 > old_lines.size()) {
      return false;
    }
    for (; next_old < old_start - 1; ++next_old) result.append(old_lines[next_old]);
    ++i;
    unsigned long olds = 0, news = 0;
    while (i < lines.size() && !lines[i].starts_with("@@")) {
      const std::string_view line = lines[i];
      if (line.starts_with("\\")) {
        // The line before ends without a line end: on the new side only
        // when that line went into the result.
        if (lines[i - 1][0] != '-' && !result.empty() && result.back() == '\n') result.pop_back();
        ++i;
        continue;
      }
      const std::string_view body = line.substr(1);
      // The line as the old text has it, before a "no newline" mark.
      const bool last_without_end = i + 1 < lines.size() && lines[i + 1].starts_with("\\");
      const std::string_view wanted = last_without_end ? body.substr(0, body.size() - 1) : body;
      if (line[0] == ' ' || line[0] == '-') {
        if (next_old >= old_lines.size() || old_lines[next_old] != wanted) return false;
        ++next_old;
        ++olds;
        if (line[0] == ' ') {
          result.append(body);
          ++news;
        }
      } else if (line[0] == '+') {
        result.append(body);
        ++news;
      } else {
        return false;
      }
      ++i;
    }
    if (olds != old_count || news != new_count) return false;
  }
  for (; next_old < old_lines.size(); ++next_old) result.append(old_lines[next_old]);
  return true;
}

// The table's lines as stored, each with its line end.
inline std::vector<std::string_view> stored_lines(std::string_view table) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = std::min(table.find('\n', at), table.size() - 1) + 1;
    lines.push_back(table.substr(at, end - at));
    at = end;
  }
  return lines;
}

struct ShownFix {
  std::uint64_t line;
  LineFix fix;
  bool operator==(const ShownFix&) const = default;
};

// The fixes shown with `findings`, as the report makes them, that --fix
// makes with `options`: an unsafe one only when they ask for it.
inline std::vector<ShownFix> shown_fixes(std::string_view table,
                                         const std::vector<Finding>& findings,
                                         const FixOptions& options = {}) {
  const std::vector<std::string_view> lines = stored_lines(table);
  FindingFixer fixer(options);
  std::vector<ShownFix> shown;
  for (const Finding& finding : findings) {
    if (finding.line == 0 || finding.line > lines.size()) continue;
    const FindingFix got = fixer.fix_of(finding, lines[finding.line - 1]);
    if (got.fix && (options.unsafe || got.fix->safety() == FixSafety::safe)) {
      shown.push_back({finding.line, *got.fix});
    }
  }
  return shown;
}

// Applies fixes to the table as stored: each a span of its line, the wider
// where two overlap, the same fix twice made once. False, with the reason in
// `result`, when two overlap without one holding the other, or one is not
// of the text it names.
inline bool apply_shown_fixes(std::string_view table, std::vector<ShownFix> fixes,
                              std::string& result) {
  std::sort(fixes.begin(), fixes.end(), [](const ShownFix& a, const ShownFix& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.fix.column != b.fix.column) return a.fix.column < b.fix.column;
    return a.fix.length > b.fix.length;
  });
  const std::vector<std::string_view> lines = stored_lines(table);
  result.clear();
  std::size_t next = 0;  // of `fixes`
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (n == 0 && line.starts_with("\xEF\xBB\xBF")) {
      result.append(line.substr(0, 3));
      line.remove_prefix(3);
    }
    std::uint64_t copied = 0;  // bytes of the line, from 0
    for (; next < fixes.size() && fixes[next].line == n + 1; ++next) {
      const LineFix& fix = fixes[next].fix;
      const std::uint64_t start = fix.column - 1;
      if (start + fix.length <= copied && start < copied) continue;  // inside a wider one
      if (start < copied || start + fix.length > line.size() ||
          line.substr(start, fix.length) != fix.old_text) {
        result = "a fix that overlaps another or names other text: line " + std::to_string(n + 1) +
                 ", column " + std::to_string(fix.column);
        return false;
      }
      result.append(line.substr(copied, start - copied)).append(fix.text);
      copied = start + fix.length;
    }
    result.append(line.substr(copied));
  }
  return true;
}

// Whether `small` is `large` with bytes left out.
inline bool is_subsequence(const std::vector<std::uint8_t>& small,
                           const std::vector<std::uint8_t>& large) {
  std::size_t at = 0;
  for (const std::uint8_t byte : large) {
    if (at < small.size() && small[at] == byte) ++at;
  }
  return at == small.size();
}

inline bool in_a_fix(const Finding& finding, const std::vector<FixRecord>& fixes) {
  return std::any_of(fixes.begin(), fixes.end(), [&](const FixRecord& fix) {
    return fix.line == finding.line && finding.column >= fix.column &&
           finding.column < fix.column + std::max<std::uint64_t>(fix.length, 1);
  });
}

// A fixed line holds only clean pairs where its length moved, or stays
// within 98 characters: a pair it lost to the cut may come back. (A trailing
// comment's deletion moves nothing before it, and leaves its cut.)
inline bool cut_on_a_fixed_line(const Finding& finding, const std::vector<FixRecord>& fixes) {
  return finding.text.find("it is cut after") != std::string::npos &&
         std::any_of(fixes.begin(), fixes.end(), [&](const FixRecord& fix) {
           return fix.line == finding.line && safety_of(fix.kind) == FixSafety::safe;
         });
}

inline std::vector<Finding> warnings_of(const std::vector<Finding>& findings) {
  std::vector<Finding> warnings;
  for (const Finding& f : findings) {
    if (severity_of(f.kind) == Severity::warning) warnings.push_back(f);
  }
  return warnings;
}

// The name at the start of `text`, as a diff header writes it after its
// prefix (see diff_path): in double quotes with C escapes, or as it is up
// to a tab or, in a "diff --git" line, to " b/"; with the rest of the line
// in `rest`. Nothing when a quoted name does not end.
inline std::optional<std::string> name_in_header(std::string_view text, std::string_view& rest,
                                                 bool in_git_line = false) {
  if (!text.starts_with('"')) {
    const std::size_t end = in_git_line ? text.find(" b/") : text.find_first_of("\t\n");
    const std::size_t at = std::min(end, text.size());
    rest = text.substr(at);
    return std::string(text.substr(0, at));
  }
  std::string name;
  for (std::size_t at = 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      rest = text.substr(at + 1);
      return name;
    }
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++at == text.size()) return std::nullopt;
    const char e = text[at];
    if (e >= '0' && e <= '7') {
      int value = 0;
      for (int i = 0; i < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++i, ++at)
        value = value * 8 + (text[at] - '0');
      --at;
      name += static_cast<char>(value);
    } else {
      const std::string_view from = "abtnvfr\"\\", to = "\a\b\t\n\v\f\r\"\\";
      const std::size_t which = from.find(e);
      if (which == std::string_view::npos) return std::nullopt;
      name += to[which];
    }
  }
  return std::nullopt;
}

// What is wrong with the names in the header of `diff`, a diff of the table
// `name`, or "".
inline std::string misnamed(std::string_view diff, std::string_view name) {
  const auto check = [&](std::string_view line, std::string_view lead, std::string_view prefix,
                         bool in_git_line) -> std::string {
    std::string_view rest;
    const std::optional<std::string> got =
        line.starts_with(lead) ? name_in_header(line.substr(lead.size()), rest, in_git_line)
                               : std::nullopt;
    if (!got || !got->starts_with(prefix) || got->substr(prefix.size()) != name) {
      return "a header line " + literal(line) + " that does not name " + literal(name);
    }
    return {};
  };
  const std::vector<std::string_view> lines = stored_lines(diff);
  for (const std::string_view line : lines) {
    std::string wrong;
    if (line.starts_with("--- ")) {
      wrong = check(line, "--- ", "a/", false);
    } else if (line.starts_with("+++ ")) {
      wrong = check(line, "+++ ", "b/", false);
    } else if (line.starts_with("diff --git ")) {
      std::string_view rest;
      wrong = check(line, "diff --git ", "a/", true);
      if (wrong.empty()) {
        name_in_header(line.substr(11), rest, true);
        wrong = check(rest, " ", "b/", false);
      }
    } else if (line.starts_with("@@")) {
      break;  // the hunks
    }
    if (!wrong.empty()) return wrong;
  }
  return {};
}

// Names a diff may be made under, as git apply takes them: plain, with a
// space (a tab ends it), a folder, bytes beyond ASCII, a backslash, a
// quote, a tab (the last three quoted) and a leading dash.
inline constexpr std::string_view diff_names[] = {
    "t.hex",           "spd dump.hex",     "boot/header.hex", "tables/\xC3\xBC.hex",
    "back\\slash.hex", "a \"quoted\".hex", "tab\there.hex",   "-leading-dash.hex",
};

// Where the line fixer's quick steps, which take the commonest lines, give
// other edits than its word-by-word step on the same line, counted or
// listed: the first such line of `table`, described; "" when none does.
inline std::string line_step_difference(std::string_view table, const FixOptions& options = {}) {
  const auto fixes_of = [](std::span<const FixView> fixes) {
    std::vector<std::string> list;
    for (const FixView& fix : fixes) {
      list.push_back(std::to_string(fix.column) + "+" + std::to_string(fix.length) + " " +
                     name_of(fix.kind) + " " + literal(fix.old_text) + " -> " + literal(fix.text));
    }
    return list;
  };
  const auto fixed_line = [](const LineEdits& edits) {
    return std::string(edits.prefix) + std::string(edits.new_text) + std::string(edits.line_end);
  };
  LineFixer listing(options);
  LineFixer counting(options);
  WordByWordFixer word_by_word(options);
  std::uint64_t number = 0;
  for (const std::string_view line : stored_lines(table)) {
    ++number;
    if (line.size() > longest_fixed_line) continue;
    const LineEdits& listed = listing.edits_of(line, number, true);
    const LineEdits& counted = counting.edits_of(line, number, false);
    // The word-by-word step alone, on the line cut as the rule cuts it.
    std::string_view content = line;
    if (number == 1 && content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    const std::size_t lead = line.size() - content.size();
    std::string_view line_end;
    bool separated = false;  // by a line end, not a Ctrl-Z
    bool ends_text = false;
    if (const std::size_t z = content.find('\x1A'); z != std::string_view::npos) {
      line_end = content.substr(z);
      content = content.substr(0, z);
      ends_text = true;
    } else {
      const std::size_t end_size = content.ends_with("\r\n") ? 2 : content.ends_with('\n') ? 1 : 0;
      line_end = content.substr(content.size() - end_size);
      content.remove_suffix(end_size);
      separated = end_size > 0;
    }
    const bool changed = word_by_word.fix(content, separated, separated ? line_end : "\n", number,
                                          lead, {nullptr, separated ? line_end : "", ends_text});
    const std::string fixed =
        std::string(line.substr(0, lead)) + std::string(word_by_word.new_text()) +
        std::string(word_by_word.deletes_line() ? std::string_view() : line_end);
    // The bytes the line gives, as an address's own offset counts them.
    const std::uint64_t bytes =
        word_by_word.data_text().empty()
            ? 0
            : bytes_given(word_by_word.data_text(), lead, word_by_word.data_separated());
    if (bytes_of_line(listed) != bytes || bytes_of_line(counted) != bytes) {
      return "line " + std::to_string(number) + " " + literal(line) + ": gives " +
             std::to_string(bytes_of_line(listed)) + " bytes listed, " +
             std::to_string(bytes_of_line(counted)) + " counted, " + std::to_string(bytes) +
             " word by word";
    }
    const std::string where = "line " + std::to_string(number) + " " + literal(line) + ": ";
    if (listed.changed != changed || counted.changed != changed) {
      return where + "changed, listed " + std::to_string(listed.changed) + ", counted " +
             std::to_string(counted.changed) + ", word by word " + std::to_string(changed);
    }
    if (!changed) continue;
    if (fixes_of(listed.fixes) != fixes_of(word_by_word.fixes()) ||
        listed.fix_count != listed.fixes.size() || counted.fix_count != listed.fix_count) {
      return where + "fixes listed " + std::to_string(listed.fix_count) + ", counted " +
             std::to_string(counted.fix_count) + ", word by word " +
             std::to_string(word_by_word.fixes().size());
    }
    if (fixed_line(listed) != fixed || fixed_line(counted) != fixed) {
      return where + "fixed " + literal(fixed_line(listed)) + " listed, " +
             literal(fixed_line(counted)) + " counted, " + literal(fixed) + " word by word";
    }
  }
  return "";
}

// The first way the fixer goes wrong on `file` with `options`, its diff
// made under `name`, or "".
inline std::string first_fix_difference(std::span<const std::uint8_t> file,
                                        const std::vector<Feed>& feeds,
                                        const FixOptions& options = {},
                                        std::string_view name = "t.hex") {
  const FixRun first = run_fix(file, feeds.front(), name, UnifiedDiff::default_hunks_held, options);
  const std::string table(file.begin(), file.end());
  if (std::string wrong = misnamed(first.diff, name); !wrong.empty()) return wrong;
  for (const Feed& feed : feeds) {
    const FixRun run = run_fix(file, feed, name, UnifiedDiff::default_hunks_held, options);
    if (run.fixed != first.fixed || run.fixes != first.fixes || run.diff != first.diff) {
      return "fed " + describe(feed) + " it fixes otherwise:" + show(run.fixes) + "\n  than " +
             describe(feeds.front()) + ":" + show(first.fixes);
    }
  }
  if (first.fixes.empty() != !first.result.changed) return "changed, and no fix said why";
  if (std::string wrong = line_step_difference(table, options); !wrong.empty()) return wrong;
  {
    // A file that is no table has no fix, and the check says so, at the
    // same place, unless it says that the file is UTF-16 or binary.
    const NoTable& no_table = first.result.no_table;
    if (!no_table.is_table() && !first.fixes.empty()) {
      return "no table (" + why_no_table(no_table) + "), yet fixed:" + show(first.fixes);
    }
    const std::vector<Finding> findings = run_check(file, Feed{}).findings;
    const auto said = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
      return f.kind == FindingKind::no_table;
    });
    const bool whole = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
      return f.kind == FindingKind::utf_16 || f.kind == FindingKind::binary;
    });
    const bool agree = said == findings.end()
                           ? no_table.is_table()
                           : no_table.line == said->line && no_table.column == said->column;
    if (!whole && !agree) {
      return "the fixer finds " +
             (no_table.is_table() ? std::string("a table")
                                  : "no table at " + std::to_string(no_table.line) + ":" +
                                        std::to_string(no_table.column)) +
             ", the checker:" + show(findings);
    }
  }
  {
    MemorySource source(file);
    ExactSink fixed;
    FixCounter counter;
    fix_table(source, fixed, counter, nullptr, TextReader::default_block_size, options);
    if (as_string(fixed.bytes_) != first.fixed || counter.count != first.fixes.size()) {
      return "counted, not listed, it fixes otherwise: " + std::to_string(counter.count) +
             " fixes, " + literal(as_string(fixed.bytes_));
    }
  }
  // A pass that holds one hunk at a time writes the same diff.
  if (const FixRun windowed = run_fix(file, feeds.front(), name, 1, options);
      windowed.diff != first.diff) {
    return "the diff made a hunk a pass differs:\n" + windowed.diff + "  from\n" + first.diff;
  }
  if (first.fixes.empty()) {
    if (first.fixed != table) return "no fix, yet the text changed: " + literal(first.fixed);
    if (!first.diff.empty()) return "no fix, yet a diff: " + literal(first.diff);
    return "";
  }
  const std::span<const std::uint8_t> fixed = as_bytes(first.fixed);
  const FixRun again = run_fix(fixed, Feed{}, name, UnifiedDiff::default_hunks_held, options);
  // An address line's own offset is counted in the table as it stands: the
  // fixes of the lines before it may move it there, and a second run then
  // deletes it, and leaves nothing more.
  const bool only_addresses_moved =
      options.unsafe && std::all_of(again.fixes.begin(), again.fixes.end(), [](const auto& fix) {
        return fix.kind == FixKind::delete_line && fix.old_text.starts_with('@');
      });
  if (!again.fixes.empty() &&
      (!only_addresses_moved ||
       !run_fix(as_bytes(again.fixed), Feed{}, name, UnifiedDiff::default_hunks_held, options)
            .fixes.empty())) {
    return "the fixed table " + literal(first.fixed) + " has more to fix:" + show(again.fixes);
  }
  // The fixer tells UTF-16 as the reference does, from the bytes as stored:
  // a UTF-16 table is converted whole or left as it is.
  const bool utf16_fix = first.fixes.front().kind == FixKind::utf16;
  if (utf16_fix != (reference::utf16_of(file) != reference::Utf16::no)) {
    return utf16_fix ? "a UTF-16 fix of a table that is not UTF-16"
                     : "fixes of words in a UTF-16 table:" + show(first.fixes);
  }
  if (utf16_fix) {
    // Every byte changes: the diff is a binary patch (which git checks), and
    // the text is the ASCII fixed.
    if (!first.diff.starts_with("diff --git ") ||
        first.diff.find("\nindex ") != first.diff.find('\n') ||
        first.diff.find("\nGIT binary patch\nliteral " + std::to_string(first.fixed.size()) +
                        "\n") == std::string::npos) {
      return "diff " + first.diff;
    }
    const std::optional<std::string> ascii = utf16_as_ascii(file);
    if (!ascii) return "a UTF-16 fix of what is not UTF-16 of ASCII";
    const FixRun ascii_fixed =
        run_fix(as_bytes(*ascii), Feed{}, name, UnifiedDiff::default_hunks_held, options);
    if (first.fixed != ascii_fixed.fixed) return "UTF-16 fixed otherwise than its ASCII";
    return "";
  }
  std::string patched;
  if (!apply_diff(table, first.diff, patched) || patched != first.fixed) {
    return "the diff does not give the fixed text:\n" + first.diff + "  gives " + literal(patched);
  }
  {
    const std::vector<ShownFix> shown =
        shown_fixes(table, run_check(file, Feed{}).findings, options);
    std::string applied;
    if (!apply_shown_fixes(table, shown, applied) || applied != first.fixed) {
      std::string listed;
      for (const ShownFix& s : shown) {
        listed += "\n    " + std::to_string(s.line) + ":" + std::to_string(s.fix.column) + "+" +
                  std::to_string(s.fix.length) + " " + name_of(s.fix.kind) + " -> " +
                  literal(s.fix.text);
      }
      return "the fixes shown with the findings give " + literal(applied) + ", not " +
             literal(first.fixed) + ":" + (listed.empty() ? " (none)" : listed);
    }
  }

  const PipelineRun before = run_pipeline(file, Feed{});
  const PipelineRun after = run_pipeline(fixed, Feed{});
  if (before.result.too_long || after.result.too_long) return "";
  if (options.unsafe) {
    // The unsafe fixes delete, and the others only add bytes: the fixed
    // table gives every byte of the table with those deletions alone made.
    std::vector<ShownFix> deletions;
    for (const FixRecord& fix : first.fixes) {
      if (safety_of(fix.kind) == FixSafety::unsafe) {
        deletions.push_back({fix.line, {fix.kind, fix.column, fix.length, fix.old_text, fix.text}});
      }
    }
    std::string deleted;
    if (!apply_shown_fixes(table, deletions, deleted)) return deleted;
    const PipelineRun only_deleted = run_pipeline(as_bytes(deleted), Feed{});
    if (!only_deleted.result.too_long && !is_subsequence(only_deleted.bytes, after.bytes)) {
      return "the table fixed with unsafe fixes " + literal(first.fixed) + " lost bytes: [" +
             hex(after.bytes) + "] against [" + hex(only_deleted.bytes) + "] of " +
             literal(deleted);
    }
  } else if (!is_subsequence(before.bytes, after.bytes)) {
    return "the fixed table " + literal(first.fixed) + " lost bytes: [" + hex(after.bytes) +
           "] against [" + hex(before.bytes) + "]";
  }
  std::vector<Finding> left;
  for (const Finding& f : warnings_of(run_check(file, Feed{}).findings)) {
    if (!in_a_fix(f, first.fixes) && !cut_on_a_fixed_line(f, first.fixes)) left.push_back(f);
  }
  const std::vector<Finding> remaining = warnings_of(run_check(fixed, Feed{}).findings);
  const auto texts = [](const std::vector<Finding>& findings) {
    std::vector<std::string> all;
    for (const Finding& f : findings) all.push_back(f.text);
    return all;
  };
  if (texts(left) != texts(remaining)) {
    return "the fixed table " + literal(first.fixed) + " warns:" + show(remaining) +
           "\n  where the warnings no fix covered are:" + show(left);
  }
  return "";
}

}  // namespace hextab::testing
