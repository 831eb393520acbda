// The checker on one table file, against the reference model and against
// itself: fed whole, in small blocks and through reads of random lengths, it
// must count the bytes the reference gives (0 when too long), find the same
// words as it counts bytes, give the same findings however fed, in the order
// of the text, at columns that point at what they name in the raw file; and
// a table without a warning must mean exactly what it says: its bytes are
// those that reading every data word as one pair gives. Shared by the
// differential test and the fuzz target; plain C++, no test framework.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline_check.hpp"
#include "table/table_check.hpp"

namespace hextab::testing {

class FindingList final : public FindingSink {
 public:
  void found(const Finding& finding) override { findings.push_back(finding); }
  std::vector<Finding> findings;
};

struct CheckRun {
  CheckResult result;
  std::vector<Finding> findings;
};

inline CheckRun run_check(std::span<const std::uint8_t> file, const Feed& feed) {
  FindingList list;
  const CheckResult result = read_fed(
      file, feed, [&](ByteSource& source) { return check_table(source, list, feed.block_size); });
  return {result, std::move(list.findings)};
}

// The check with the converted bytes kept, and checked beside the conversion
// on a second thread from the first stretch of text on.
struct BesideRun {
  CheckRun check;
  std::vector<std::uint8_t> bytes;
  bool overfilled = false;
};

inline BesideRun run_check_beside(std::span<const std::uint8_t> file, const Feed& feed) {
  FindingList list;
  ExactSink sink;
  const CheckResult result = read_fed(file, feed, [&](ByteSource& source) {
    return check_table(source, list, sink, feed.block_size, 0);
  });
  return {{result, std::move(list.findings)}, std::move(sink.bytes_), sink.overfilled_};
}

inline bool same_result(const CheckResult& a, const CheckResult& b) {
  return std::tie(a.bytes, a.too_long, a.read_error, a.warnings, a.notes, a.bytes_from_words) ==
         std::tie(b.bytes, b.too_long, b.read_error, b.warnings, b.notes, b.bytes_from_words);
}

inline std::string show(const Finding& finding) {
  return std::to_string(finding.line) + ":" + std::to_string(finding.column) + " " +
         name_of(finding.kind) + ": " + finding.text + " [" + finding.code + "]";
}

// How many bytes a UTF-8 byte order mark takes at the start of `text`: 3 or 0.
inline std::size_t bom_size(std::span<const std::uint8_t> text) {
  return text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
}

inline std::string show(const std::vector<Finding>& findings) {
  std::string shown;
  for (const Finding& finding : findings) shown += "\n    " + show(finding);
  return shown.empty() ? " (none)" : shown;
}

inline bool same_findings(const std::vector<Finding>& a, const std::vector<Finding>& b) {
  const auto key = [](const Finding& f) {
    return std::make_tuple(f.kind, f.line, f.column, std::string_view(f.code), f.text);
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (key(a[i]) != key(b[i])) return false;
  }
  return true;
}

// The bytes of the text read the strict way: every word of a data line is
// one pair, or 0x and one pair; lines whose first word begins with '#', ';',
// "//" or '@' give nothing; a UTF-8 byte order mark at the start is no part
// of the first line. False when some data word is not such a pair.
inline bool strict_bytes(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& bytes) {
  text = text.subspan(bom_size(text));
  const auto value = [](std::uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  const auto digit = [](std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n') ++end;
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = at; i <= end; ++i) {
      const bool separator = i == end || text[i] == ' ' || text[i] == '\r';
      if (!separator) {
        word += static_cast<char>(text[i]);
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    const bool marked = !words.empty() && (words[0][0] == '#' || words[0][0] == ';' ||
                                           words[0][0] == '@' || words[0].rfind("//", 0) == 0);
    for (const std::string& w : marked ? std::vector<std::string>{} : words) {
      const std::string pair =
          w.size() == 4 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X') ? w.substr(2) : w;
      const auto high = static_cast<std::uint8_t>(pair.size() == 2 ? pair[0] : 0);
      const auto low = static_cast<std::uint8_t>(pair.size() == 2 ? pair[1] : 0);
      if (!digit(high) || !digit(low)) return false;
      bytes.push_back(static_cast<std::uint8_t>(value(high) * 16 + value(low)));
    }
    at = end + 1;
  }
  return true;
}

// Where the line of a finding begins in the raw file: after its line feed,
// and on the first line after a UTF-8 byte order mark; SIZE_MAX past the end.
inline std::size_t line_start(std::span<const std::uint8_t> file, const Finding& finding) {
  std::size_t at = 0;
  for (std::uint64_t line = 1; line < finding.line; ++line) {
    while (at < file.size() && file[at] != '\n') ++at;
    if (at == file.size()) return SIZE_MAX;
    ++at;
  }
  return finding.line == 1 ? bom_size(file) : at;
}

// Where a finding points in the raw file: the offset of its line's byte
// `column`, or SIZE_MAX past the end.
inline std::size_t offset_of(std::span<const std::uint8_t> file, const Finding& finding) {
  const std::size_t start = line_start(file, finding);
  return start == SIZE_MAX ? SIZE_MAX : start + static_cast<std::size_t>(finding.column) - 1;
}

// What is wrong with where a finding points, or an empty string.
inline std::string misplaced(std::span<const std::uint8_t> file, const Finding& finding) {
  const std::size_t start = line_start(file, finding);
  const std::size_t offset = offset_of(file, finding);
  const auto separator = [&](std::size_t at) {
    return file[at] == ' ' || file[at] == '\r' || file[at] == '\n';
  };
  // At the first byte of a word of its line.
  const auto at_word = [&] {
    return offset < file.size() && !separator(offset) &&
           (offset == start || file[offset - 1] == ' ' || file[offset - 1] == '\r');
  };
  switch (finding.kind) {
    case FindingKind::word:
      if (!at_word()) return "a word finding that is not at the first byte of a word";
      return {};
    case FindingKind::comment_line:
    case FindingKind::address_line: {
      // At a word of a line whose first word begins with the line's mark.
      std::size_t first = start;
      while (first < offset && (file[first] == ' ' || file[first] == '\r')) ++first;
      const bool address = finding.kind == FindingKind::address_line;
      const bool marked =
          first < file.size() &&
          (address ? file[first] == '@'
                   : file[first] == '#' || file[first] == ';' ||
                         (file[first] == '/' && first + 1 < file.size() && file[first + 1] == '/'));
      if (!at_word() || !marked) return "a line finding that is not at a word of a marked line";
      return {};
    }
    case FindingKind::utf_16:
      if (finding.line != 1 || finding.column != 1 || file.size() < 2 ||
          (file[0] != 0 && file[1] != 0 && !(file[0] == 0xFF && file[1] == 0xFE) &&
           !(file[0] == 0xFE && file[1] == 0xFF)))
        return "a UTF-16 finding on a table that does not begin as UTF-16";
      return {};
    case FindingKind::utf_8_bom:
      if (finding.line != 1 || finding.column != 1 || bom_size(file) == 0)
        return "a byte order mark finding without one";
      return {};
    case FindingKind::after_ctrl_z:
      if (offset >= file.size() || file[offset] != 0x1A) return "a Ctrl-Z finding not at a Ctrl-Z";
      return {};
    default:
      return {};
  }
}

// Describes the first way in which the checker goes wrong on `file`, or
// returns an empty string.
inline std::string first_check_difference(std::span<const std::uint8_t> file,
                                          std::span<const Feed> feeds) {
  const reference::Conversion want = reference::convert(file);
  const std::uint64_t want_bytes = want.too_long ? 0 : want.bytes.size();
  const CheckRun first = run_check(file, feeds.front());
  for (const Feed& feed : feeds) {
    const CheckRun got =
        feed.block_size == feeds.front().block_size && feed.max_read == feeds.front().max_read
            ? first
            : run_check(file, feed);
    const CheckResult& r = got.result;
    const std::string where = "check_table, " + describe(feed) + ": ";
    if (r.read_error != 0 || r.too_long != want.too_long || r.bytes != want_bytes) {
      return where + (r.too_long ? "too long" : std::to_string(r.bytes) + " bytes") +
             ", the reference: " + show(want);
    }
    if (!r.too_long && r.bytes_from_words != r.bytes) {
      return where + "the words give " + std::to_string(r.bytes_from_words) + " bytes, not " +
             std::to_string(r.bytes);
    }
    std::uint64_t warnings = 0;
    for (const Finding& f : got.findings) warnings += severity_of(f.kind) == Severity::warning;
    if (warnings != r.warnings || got.findings.size() != r.warnings + r.notes) {
      return where + "counts " + std::to_string(r.warnings) + " warnings, " +
             std::to_string(r.notes) + " notes, for the findings" + show(got.findings);
    }
    if (!same_findings(got.findings, first.findings)) {
      return where + "findings" + show(got.findings) + "\n  fed " + describe(feeds.front()) + ":" +
             show(first.findings);
    }
    const BesideRun beside = run_check_beside(file, feed);
    if (!same_result(beside.check.result, r) ||
        !same_findings(beside.check.findings, got.findings)) {
      return "check_table beside the conversion, " + describe(feed) + ": " +
             std::to_string(beside.check.result.bytes) + " bytes, " +
             std::to_string(beside.check.result.warnings) + " warnings, findings" +
             show(beside.check.findings) + "\n  on the calling thread: " + std::to_string(r.bytes) +
             " bytes, " + std::to_string(r.warnings) + " warnings, findings" + show(got.findings);
    }
    if (beside.overfilled || (!r.too_long && beside.bytes != want.bytes)) {
      return "check_table beside the conversion, " + describe(feed) + ": wrote [" +
             hex(beside.bytes) + "]" +
             (beside.overfilled ? ", more than the room it asked for" : "") +
             ", the reference: " + show(want);
    }
  }
  for (std::size_t i = 0; i < first.findings.size(); ++i) {
    const Finding& f = first.findings[i];
    if (i > 0 && std::tie(f.line, f.column) <
                     std::tie(first.findings[i - 1].line, first.findings[i - 1].column)) {
      return "findings out of the order of the text:" + show(first.findings);
    }
    if (const std::string wrong = misplaced(file, f); !wrong.empty()) return wrong + ": " + show(f);
  }
  std::vector<std::uint8_t> strict;
  const std::vector<std::uint8_t> text = text_of(file);
  if (first.result.warnings == 0 && (!strict_bytes(text, strict) || strict != want.bytes)) {
    return "no warning, yet the table does not read as its pairs: strict reading [" + hex(strict) +
           "], the reference: " + show(want);
  }
  return {};
}

}  // namespace hextab::testing
