// The checker on one table file, against the reference model and against
// itself: fed whole, in small blocks and through reads of random lengths, it
// must count the bytes the reference gives (0 when too long), find the same
// words as it counts bytes, give the same findings however fed, in the order
// of the text, at columns that point at what they name in the raw file; and
// a table without a warning must mean exactly what it says: its bytes are
// those that reading every data word as one pair gives. Shared by the
// differential test and the fuzz target; plain C++, no test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pipeline_check.hpp"
#include "table/check/chunk_classes.hpp"
#include "table/check/clean_chunks.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab::testing {

// What a finding was handed with, copied while it was valid.
struct HandedWith {
  std::string line;
  bool line_goes_on = false;
  std::vector<std::uint8_t> table;
};

class FindingList final : public FindingSink {
 public:
  void found(const Finding& finding) override {
    findings.push_back(finding);
    findings.back().stored_line = {};
    findings.back().stored_table = {};
    handed.push_back({std::string(finding.stored_line),
                      finding.line_goes_on,
                      {finding.stored_table.begin(), finding.stored_table.end()}});
  }
  std::vector<Finding> findings;
  std::vector<HandedWith> handed;  // one for each finding
};

// Wants the first `wanted` findings each, then only their counts, as a
// report past its cap does.
class CountingList final : public FindingSink {
 public:
  explicit CountingList(std::size_t wanted) : wanted_(wanted) {}
  void found(const Finding& finding) override {
    add(finding.kind, finding.code, 1);
    if (findings.size() < wanted_) {
      findings.push_back(finding);
      findings.back().stored_line = {};
      findings.back().stored_table = {};
    }
  }
  bool wants_each() const override { return findings.size() < wanted_; }
  void counted(const FindingCount& count) override {
    add(count.kind, count.code, count.count);
    counted_fixable += count.fixable;
    if (count.fixable != count.count || std::string_view(count.code) != "lower-case") {
      odd_count = std::string(count.code) + " counted, " + std::to_string(count.fixable) + " of " +
                  std::to_string(count.count) + " fixable";
    }
  }
  // Findings of each kind and code, however they came.
  std::vector<std::tuple<FindingKind, std::string, std::uint64_t>> by_code;
  std::vector<Finding> findings;  // those wanted each
  std::uint64_t counted_fixable = 0;
  std::string odd_count;  // a count that no fast path should give

 private:
  void add(FindingKind kind, std::string_view code, std::uint64_t count) {
    for (auto& [k, c, n] : by_code) {
      if (k == kind && c == code) {
        n += count;
        return;
      }
    }
    by_code.emplace_back(kind, std::string(code), count);
  }
  std::size_t wanted_;
};

struct CheckRun {
  CheckResult result;
  std::vector<Finding> findings;
  std::vector<HandedWith> handed;
};

inline CheckRun run_check(std::span<const std::uint8_t> file, const Feed& feed) {
  FindingList list;
  const CheckResult result = read_fed(
      file, feed, [&](ByteSource& source) { return check_table(source, list, feed.block_size); });
  return {result, std::move(list.findings), std::move(list.handed)};
}

// How a check with an output is set up: the text checked on the calling
// thread before a second one starts (all of it: no thread), and the
// stretches that cross to that thread gathered in batches: those shorter
// than `batch_bytes`.
struct BesidePlan {
  std::uint64_t direct_bytes = 0;
  std::size_t batch_bytes = 0;
};

inline constexpr std::uint64_t one_block = std::numeric_limits<std::uint64_t>::max();

inline std::string describe(const BesidePlan& plan, std::size_t file_size) {
  if (plan.direct_bytes == one_block) return "on the calling thread, from one block";
  if (plan.direct_bytes >= file_size) return "on the calling thread, from two blocks";
  return "beside the conversion after " + std::to_string(plan.direct_bytes) +
         " bytes on the calling thread, " +
         (plan.batch_bytes == 0
              ? std::string("every stretch crossing as read")
              : "stretches under " + std::to_string(plan.batch_bytes) + " bytes gathered");
}

// A plan for `file` fed as `feed` says, drawn from a hash of both. Starting
// the second thread and each crossing to it cost wake-ups, which on a busy
// machine take longer than the whole check of a fuzzer's input: so the
// thread starts in one run of each input (`threaded`), with a few dozen
// crossings at most. Where the feed gives that few stretches, they may each
// cross as read, or only the long ones with the short gathered; otherwise
// they are gathered into a handful of batches, the long ones still crossing
// as read. Unthreaded, the text is read into one block, as the plain check
// reads it, or into two, as the conversion does before its thread starts.
inline BesidePlan beside_plan(std::span<const std::uint8_t> file, const Feed& feed, bool threaded) {
  Random random(seed_of(file) ^ (feed.block_size * 0x9E3779B97F4A7C15u) ^ feed.read_seed);
  if (!threaded) return {random.one_in(2) ? one_block : file.size(), 0};
  const std::size_t stretch = std::max<std::size_t>(
      1, feed.max_read == 0 ? feed.block_size : std::min(feed.max_read, feed.block_size) / 2);
  BesidePlan plan;
  plan.direct_bytes = random.one_in(2) ? 0 : random.below(file.size() / 2 + 1);
  plan.batch_bytes = file.size() / stretch < 4 && random.one_in(2)
                         ? random.below(stretch + 1)
                         : 1 + file.size() / (1 + random.below(4));
  return plan;
}

// The check with the converted bytes kept, set up as `plan` says.
struct BesideRun {
  CheckRun check;
  std::vector<std::uint8_t> bytes;
  bool overfilled = false;
};

inline BesideRun run_check_beside(std::span<const std::uint8_t> file, const Feed& feed,
                                  const BesidePlan& plan) {
  FindingList list;
  ExactSink sink;
  const CheckResult result = read_fed(file, feed, [&](ByteSource& source) {
    return check_table(source, list, sink, feed.block_size, plan.direct_bytes, plan.batch_bytes);
  });
  return {{result, std::move(list.findings), std::move(list.handed)},
          std::move(sink.bytes_),
          sink.overfilled_};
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
    return std::make_tuple(f.kind, f.line, f.column, std::string_view(f.code),
                           std::string_view(f.text));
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

// Where each line begins in the raw file: after its line feed, and the
// first after a UTF-8 byte order mark.
inline std::vector<std::size_t> line_starts(std::span<const std::uint8_t> file) {
  std::vector<std::size_t> starts{bom_size(file)};
  for (std::size_t at = 0; at < file.size(); ++at) {
    if (file[at] == '\n') starts.push_back(at + 1);
  }
  return starts;
}

// Where the line of a finding begins, or SIZE_MAX past the end.
inline std::size_t line_start(std::span<const std::size_t> starts, const Finding& finding) {
  return finding.line >= 1 && finding.line <= starts.size()
             ? starts[static_cast<std::size_t>(finding.line - 1)]
             : SIZE_MAX;
}

// Where a finding points in the raw file: the offset of its line's byte
// `column`, or SIZE_MAX past the end.
inline std::size_t offset_of(std::span<const std::size_t> starts, const Finding& finding) {
  const std::size_t start = line_start(starts, finding);
  return start == SIZE_MAX ? SIZE_MAX : start + static_cast<std::size_t>(finding.column) - 1;
}

// What is wrong with where a finding points, or an empty string; `starts`
// are the file's line_starts().
inline std::string misplaced(std::span<const std::uint8_t> file,
                             std::span<const std::size_t> starts, const Finding& finding) {
  const std::size_t start = line_start(starts, finding);
  const std::size_t offset = offset_of(starts, finding);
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
      if (finding.line != 1 || finding.column != 1) return "a UTF-16 finding not at 1:1";
      return {};
    case FindingKind::binary:
      if (finding.line != 1 || finding.column != 1) return "a binary finding not at 1:1";
      return {};
    case FindingKind::no_table:
      if (!at_word()) return "a no-table finding that is not at the first byte of a word";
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

// A line of the raw file as a finding on it is to be handed it.
struct StoredLine {
  std::string_view line;
  bool goes_on = false;
};

// Line `number` (from 1) of the raw file, with its line feed and, on the
// first line, its byte order mark: empty past the end. As a finding is to be
// handed it: cut when more than `longest` bytes come before the line feed.
// `starts` are the file's line_starts().
inline StoredLine stored_line(std::span<const std::uint8_t> file,
                              std::span<const std::size_t> starts, std::uint64_t number,
                              std::size_t longest) {
  if (number < 1 || number > starts.size()) return {};
  // The first line's byte order mark is handed with it.
  const std::size_t at = number == 1 ? 0 : starts[static_cast<std::size_t>(number - 1)];
  const bool last = number == starts.size();
  // With its line feed, when it has one.
  const std::size_t end = last ? file.size() : starts[static_cast<std::size_t>(number)];
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const std::size_t before_line_feed = end - at - (last ? 0 : 1);
  if (before_line_feed > longest) return {text.substr(at, longest), true};
  return {text.substr(at, end - at), false};
}

// What is wrong with what each finding was handed, or an empty string: the
// line of the raw file that it is on, and for a UTF-16 table the whole file;
// `starts` are the file's line_starts(). The limit stops the reading at its
// line, which may then come cut.
inline std::string wrongly_handed(std::span<const std::uint8_t> file,
                                  std::span<const std::size_t> starts, const CheckRun& run) {
  for (std::size_t i = 0; i < run.findings.size(); ++i) {
    const Finding& finding = run.findings[i];
    const HandedWith& got = run.handed[i];
    const StoredLine want = stored_line(file, starts, finding.line, longest_handed_line);
    const bool cut_by_limit =
        run.result.too_long && got.line_goes_on && want.line.starts_with(got.line);
    if ((got.line != want.line || got.line_goes_on != want.goes_on) && !cut_by_limit) {
      const auto shown = [](std::string_view line) {
        return line.size() > 200 ? literal(line.substr(0, 200)) + "..." : literal(line);
      };
      return "handed the line " + shown(got.line) + (got.line_goes_on ? " (cut)" : "") + ", not " +
             shown(want.line) + (want.goes_on ? " (cut)" : "") + ": " + show(finding);
    }
    const bool table_wanted =
        finding.kind == FindingKind::utf_16 && file.size() <= longest_utf16_table;
    if (table_wanted ? !std::equal(file.begin(), file.end(), got.table.begin(), got.table.end())
                     : !got.table.empty()) {
      return "handed " + std::to_string(got.table.size()) +
             " bytes of the table as stored: " + show(finding);
    }
  }
  return {};
}

inline std::string show(const check::ChunkMasks& m) {
  char shown[80];
  std::snprintf(shown, sizeof shown, "digits %016llX separators %016llX line feeds %016llX",
                static_cast<unsigned long long>(m.digit),
                static_cast<unsigned long long>(m.separator),
                static_cast<unsigned long long>(m.line_feed));
  return shown;
}

inline std::string show(const check::CleanRun& r) {
  return "trailing " + std::to_string(r.trailing_digits) + ", column " + std::to_string(r.column) +
         ", lines " + std::to_string(r.lines) + ", bytes " + std::to_string(r.bytes) +
         ", pieces left " + std::to_string(r.pieces_left) + (r.data_line ? ", data line" : "");
}

// The checker's fast path through every classifier and mask taker this
// processor runs, on the chunks of `text` from `offset` (each run copied
// into an allocation of exactly its chunks, so that a sanitizer sees a read
// past them): each chunk's masks must be the bytewise classifier's, and the
// clean chunks taken and what they change the same by every pair of paths,
// from a state drawn from `random`, again after each chunk that is not clean.
inline std::string first_classifier_difference(std::span<const std::uint8_t> text,
                                               std::size_t offset, Random& random) {
  if (offset >= text.size()) return {};
  const std::size_t count = (text.size() - offset) / 64;
  if (count == 0) return {};
  const std::vector<std::uint8_t> chunks(
      text.begin() + static_cast<std::ptrdiff_t>(offset),
      text.begin() + static_cast<std::ptrdiff_t>(offset + 64 * count));
  const std::vector<check::ClassifierPath> classifiers = check::classifier_paths();
  std::vector<check::ChunkMasks> want(count);
  check::classify_bytewise(chunks.data(), count, want.data());
  for (const check::ClassifierPath& path : classifiers) {
    if (!path.runs_here) continue;
    std::vector<check::ChunkMasks> got(count);
    path.classify(chunks.data(), count, got.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (got[i].digit != want[i].digit || got[i].separator != want[i].separator ||
          got[i].line_feed != want[i].line_feed) {
        return std::string("the ") + path.name + " classifier, chunk " + std::to_string(i) +
               " from offset " + std::to_string(offset) + " of the text: " + show(got[i]) +
               "\n  bytewise: " + show(want[i]);
      }
    }
  }
  // The same starting states for every path.
  std::vector<check::CleanRun> starts;
  for (std::size_t i = 0; i <= count; ++i) {
    check::CleanRun run;
    run.trailing_digits = random.below(3);
    run.column = random.one_in(2) ? 0 : random.below(100);
    run.pieces_left = random.one_in(4) ? 1 + random.below(8) : std::uint64_t{1} << 40;
    run.data_line = random.one_in(2);
    starts.push_back(run);
  }
  struct Taken {
    std::vector<std::size_t> counts;
    std::vector<check::CleanRun> runs;
  };
  const auto take_all = [&](check::CleanChunkTaker& taker) {
    Taken taken;
    for (std::size_t at = 0, start = 0; at < count; ++start) {
      check::CleanRun run = starts[start];
      const std::size_t clean = taker.take(chunks.data() + 64 * at, count - at, run);
      taken.counts.push_back(clean);
      taken.runs.push_back(run);
      at += clean + 1;  // and past the chunk that stopped it
    }
    return taken;
  };
  check::CleanChunkTaker best;
  const Taken first = take_all(best);
  for (const check::ClassifierPath& classify : classifiers) {
    for (const check::MaskTakerPath& take : check::mask_taker_paths()) {
      if (!classify.runs_here || !take.runs_here) continue;
      check::CleanChunkTaker taker(classify.classify, take.take);
      const Taken got = take_all(taker);
      for (std::size_t i = 0; i < first.counts.size(); ++i) {
        const check::CleanRun& a = got.runs[i];
        const check::CleanRun& b = first.runs[i];
        if (got.counts[i] != first.counts[i] || a.trailing_digits != b.trailing_digits ||
            a.column != b.column || a.lines != b.lines || a.bytes != b.bytes ||
            a.data_line != b.data_line) {
          return std::string("clean chunks through the ") + classify.name + " classifier and the " +
                 take.name + " mask taker, take " + std::to_string(i) + " from offset " +
                 std::to_string(offset) + ": " + std::to_string(got.counts[i]) + " chunks, " +
                 show(a) + "\n  the fastest paths: " + std::to_string(first.counts[i]) +
                 " chunks, " + show(b);
        }
      }
    }
  }
  return {};
}

// What is wrong with the checker's UTF-16 finding, or its absence, by the
// reference's own rule over the bytes as stored; or an empty string.
inline std::string wrong_utf16(std::span<const std::uint8_t> file,
                               const std::vector<Finding>& findings) {
  const auto found = std::find_if(findings.begin(), findings.end(),
                                  [](const Finding& f) { return f.kind == FindingKind::utf_16; });
  const reference::Utf16 want = reference::utf16_of(file);
  if ((found != findings.end()) != (want != reference::Utf16::no)) {
    return want == reference::Utf16::no ? "a UTF-16 finding on a table that is not UTF-16"
                                        : "no UTF-16 finding on a UTF-16 table:" + show(findings);
  }
  const char* order = want == reference::Utf16::big_endian ? "(big-endian)" : "(little-endian)";
  if (found != findings.end() && found->text.find(order) == std::string::npos) {
    return std::string("a UTF-16 finding not ") + order + ": " + show(*found);
  }
  return {};
}

// What is wrong with a check whose sink wants only the first few findings
// each, then their counts, against `each`, a check that wanted every one:
// the same result, the same findings first, and the same counts by code.
inline std::string wrongly_counted(std::span<const std::uint8_t> file, const Feed& feed,
                                   const CheckRun& each) {
  const std::size_t wanted = static_cast<std::size_t>(seed_of(file) % 4);
  CountingList list(wanted);
  const CheckResult got = read_fed(
      file, feed, [&](ByteSource& source) { return check_table(source, list, feed.block_size); });
  if (got.bytes != each.result.bytes || got.warnings != each.result.warnings ||
      got.notes != each.result.notes || got.bytes_from_words != each.result.bytes_from_words) {
    return std::to_string(got.bytes) + " bytes, " + std::to_string(got.warnings) + " warnings, " +
           std::to_string(got.notes) + " notes, against " + std::to_string(each.result.bytes) +
           ", " + std::to_string(each.result.warnings) + ", " + std::to_string(each.result.notes);
  }
  if (!list.odd_count.empty()) return list.odd_count;
  CountingList all(SIZE_MAX);
  for (const Finding& finding : each.findings) all.found(finding);
  if (list.by_code != all.by_code) return "the counts by code differ";
  for (std::size_t i = 0; i < list.findings.size(); ++i) {
    const Finding& a = list.findings[i];
    const Finding& b = each.findings[i];
    if (std::tie(a.kind, a.line, a.column, a.text) != std::tie(b.kind, b.line, b.column, b.text))
      return "the findings wanted each" + show(list.findings);
  }
  return {};
}

// Describes the first way in which the checker goes wrong on `file`, or
// returns an empty string.
inline std::string first_check_difference(std::span<const std::uint8_t> file,
                                          std::span<const Feed> feeds) {
  const reference::Conversion want = reference::convert(file);
  const std::uint64_t want_bytes = want.too_long ? 0 : want.bytes.size();
  // The plain check, fed whole; then the check with an output, fed each way.
  const CheckRun first = run_check(file, feeds.front());
  const std::vector<std::size_t> starts = line_starts(file);
  // What is wrong with one run, or an empty string; the caller says which.
  const auto wrong_run = [&](const CheckRun& got) -> std::string {
    const CheckResult& r = got.result;
    if (r.read_error != 0 || r.too_long != want.too_long || r.bytes != want_bytes) {
      return (r.too_long ? "too long" : std::to_string(r.bytes) + " bytes") +
             ", the reference: " + show(want);
    }
    if (!r.too_long && r.bytes_from_words != r.bytes) {
      return "the words give " + std::to_string(r.bytes_from_words) + " bytes, not " +
             std::to_string(r.bytes);
    }
    std::uint64_t warnings = 0;
    for (const Finding& f : got.findings) warnings += severity_of(f.kind) == Severity::warning;
    if (warnings != r.warnings || got.findings.size() != r.warnings + r.notes) {
      return "counts " + std::to_string(r.warnings) + " warnings, " + std::to_string(r.notes) +
             " notes, for the findings" + show(got.findings);
    }
    if (std::string wrong = wrongly_handed(file, starts, got); !wrong.empty()) return wrong;
    if (!same_findings(got.findings, first.findings)) {
      return "findings" + show(got.findings) + "\n  the plain check, fed " +
             describe(feeds.front()) + ":" + show(first.findings);
    }
    return {};
  };
  if (std::string wrong = wrong_run(first); !wrong.empty())
    return "check_table, " + describe(feeds.front()) + ": " + wrong;
  const std::size_t threaded_feed = static_cast<std::size_t>(seed_of(file) % feeds.size());
  for (std::size_t feed_index = 0; feed_index < feeds.size(); ++feed_index) {
    const Feed& feed = feeds[feed_index];
    const BesidePlan plan = beside_plan(file, feed, feed_index == threaded_feed);
    const BesideRun run = run_check_beside(file, feed, plan);
    const auto where = [&] {
      return "check_table with an output, " + describe(feed) + ", " + describe(plan, file.size()) +
             ": ";
    };
    if (std::string wrong = wrong_run(run.check); !wrong.empty()) return where() + wrong;
    if (run.overfilled || (!want.too_long && run.bytes != want.bytes)) {
      return where() + "wrote [" + hex(run.bytes) + "]" +
             (run.overfilled ? ", more than the room it asked for" : "") +
             ", the reference: " + show(want);
    }
  }
  const bool no_table =
      std::any_of(first.findings.begin(), first.findings.end(),
                  [](const Finding& f) { return f.kind == FindingKind::no_table; });
  for (std::size_t i = 0; i < first.findings.size(); ++i) {
    const Finding& f = first.findings[i];
    if (no_table && f.kind != FindingKind::no_table && f.kind != FindingKind::too_long) {
      return "a finding beside the one of a file that is no table:" + show(first.findings);
    }
    if (i > 0 && std::tie(f.line, f.column) <
                     std::tie(first.findings[i - 1].line, first.findings[i - 1].column)) {
      return "findings out of the order of the text:" + show(first.findings);
    }
    if (const std::string wrong = misplaced(file, starts, f); !wrong.empty())
      return wrong + ": " + show(f);
  }
  if (const std::string wrong = wrong_utf16(file, first.findings); !wrong.empty()) return wrong;
  // Whole, where lines of pairs may be counted a stretch at a time, and
  // as the last feed reads it.
  for (const Feed& feed : {Feed{}, feeds.back()}) {
    if (const std::string wrong = wrongly_counted(file, feed, first); !wrong.empty())
      return "findings only counted past the first few, " + describe(feed) + ": " + wrong;
  }
  const std::vector<std::uint8_t> text = text_of(file);
  // Every classifier path, on the chunks as a block starts them and from a
  // point the input's hash picks.
  Random random(seed_of(file) ^ 0xC1A551F1u);
  for (const std::size_t offset : {std::size_t{0}, 1 + random.below(63)}) {
    if (std::string wrong = first_classifier_difference(text, offset, random); !wrong.empty())
      return wrong;
  }
  std::vector<std::uint8_t> strict;
  if (first.result.warnings == 0 && (!strict_bytes(text, strict) || strict != want.bytes)) {
    return "no warning, yet the table does not read as its pairs: strict reading [" + hex(strict) +
           "], the reference: " + show(want);
  }
  return {};
}

}  // namespace hextab::testing
