// The check of a text in memory: each finding's place and span, its line
// as stored and the fix the report shows with it, from bytes at hand.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "table/check/text_check.hpp"
#include "table/fix/text_fixes.hpp"
#include "table/read/converter_stream.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::literal;

// A finding as "code line:column-end", its fix's text after " -> ", or why
// it has none after " (no fix: ".
std::vector<std::string> shown(std::string_view text) {
  const TextCheck checked = check_text(as_bytes(text));
  const std::vector<FindingFix> fixes = fixes_of(checked);
  EXPECT_EQ(fixes.size(), checked.findings.size());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < checked.findings.size(); ++at) {
    const TextFinding& finding = checked.findings[at];
    std::string line = std::string(finding.code) + " " + std::to_string(finding.line) + ":" +
                       std::to_string(finding.column) + "-" + std::to_string(finding.end_column);
    if (at < fixes.size() && fixes[at].fix) line += " -> " + fixes[at].fix->text;
    if (at < fixes.size() && !fixes[at].no_fix.empty())
      line += " (no fix: " + fixes[at].no_fix + ")";
    lines.push_back(line);
  }
  return lines;
}

TEST(CheckText, EachFindingHasItsSpanAndItsFix) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> findings;
  };
  const std::vector<Case> cases = {
      {"a clean table", "AB CD\n0x01\n", {}},
      {"lower case", "AB cd\n", {"lower-case 1:4-6 -> CD"}},
      // The span ends at the word's last byte, wherever its separator is.
      {"commas, CR LF", "AB\r\nAB,CD\r\n", {"comma 2:1-6 -> AB CD"}},
      {"a run of digits", "ABCDEF 01\n", {"digit-run 1:1-7 -> AB CD EF"}},
      {"a run that may be a word",
       "ABCD 01\n",
       {"digit-run 1:1-5 (no fix: a run of 4 digits may be a 16-bit word, whose byte order "
        "the text does not say: --words=little or --words=big splits it)"}},
      // The columns of the first line count from after a byte order mark.
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "ab\n",
       {"utf-8-bom 1:1-2", "lower-case 1:1-3 -> AB"}},
      // A note is about one place; a word without a fix says why not.
      {"the last pair without a line feed", "AB", {"no-final-line-feed 1:3-4"}},
      {"a word that no fix mends", "AB G1\n", {"other-byte 1:4-6"}},
      // As the GitHub form gives them (its endColumn is the last byte).
      {"the GitHub form's table",
       "5%:, 0c\n0x1,2 AB",
       {"other-byte 1:1-5",
        "lower-case 1:6-8 (no fix: the line holds '5%:,', which is not a hex word)",
        "comma 2:1-6 (no fix: its pieces are not all pairs)", "no-final-line-feed 2:9-10"}},
      {"a UTF-16 table",
       std::string("\xFF\xFE"
                   "A\0B\0\n\0",
                   8),
       {"utf-16 1:1-7"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(c.text), c.findings) << c.what << ": " << literal(c.text);
  }
}

// What check_table gives a file, check_text gives its bytes: the counts,
// and each finding's message, line as stored and cut.
TEST(CheckText, KeepsWhatTheCheckerHandsOver) {
  const std::string long_line = std::string(100, ' ') + "cd";
  const std::string text = "AB 0c\r\n" + long_line +
                           "\n# 01 02\nEF\x1A"
                           "zz";
  const TextCheck checked = check_text(as_bytes(text));
  EXPECT_EQ(checked.result.bytes, 4U);  // AB, the comment's 01 02, EF
  EXPECT_EQ(checked.result.warnings, 4U);
  EXPECT_EQ(checked.result.notes, 2U);
  std::vector<std::string> codes;
  for (const TextFinding& finding : checked.findings) codes.emplace_back(finding.code);
  ASSERT_EQ(codes,
            (std::vector<std::string>{"lower-case", "long-line", "lower-case", "comment-line",
                                      "no-final-line-feed", "after-ctrl-z"}));
  const TextFinding& lower = checked.findings[0];
  EXPECT_EQ(lower.severity, Severity::warning);
  EXPECT_EQ(lower.message, "'0c' gives no byte: lower case is not a digit");
  EXPECT_EQ(lower.stored_line, "AB 0c\r\n");
  EXPECT_FALSE(lower.line_goes_on);
  const TextFinding& note = checked.findings[1];
  EXPECT_EQ(note.severity, Severity::note);
  EXPECT_EQ(note.line, 2U);
  EXPECT_EQ(note.column, 99U);
  EXPECT_EQ(note.stored_line, long_line + "\n");
  // A comment line's warning is at its first word that gives a byte.
  EXPECT_EQ(checked.findings[3].column, 3U);
  EXPECT_EQ(checked.findings[3].end_column, 5U);
  // The line of a Ctrl-Z as stored, what follows it too.
  EXPECT_EQ(checked.findings[5].stored_line,
            "EF\x1A"
            "zz");
}

// The line kept with the limit's finding is the line where the limit
// falls, wherever in the text the walk stopped (lines after it that the
// walk may have looked at are not).
TEST(CheckText, TheLimitsFindingHasItsOwnLine) {
  std::string many_lines;
  for (int line = 0; line < 30; ++line) many_lines += "EF\n";
  struct Case {
    std::size_t pad;    // spaces on the first line, which move where the walk's steps fall
    std::string line;   // where the limit falls
    std::string after;  // the lines after it
  };
  const std::vector<Case> cases = {{0, "CD 01\n", ""},
                                   {10, "CD 01\n", many_lines},
                                   {33, "AB\n", "EF 01\n12\n" + many_lines},
                                   {50, "CD\n", many_lines}};
  for (const Case& test : cases) {
    std::string text = "AB" + std::string(test.pad, ' ') + "\n";
    for (std::uint64_t line = 1; line < max_line_reads; ++line) text += "AB\n";
    const TextCheck checked = check_text(as_bytes(text + test.line + test.after));
    const std::string what = std::to_string(test.pad) + " spaces, the limit at " + test.line;
    ASSERT_EQ(checked.findings.size(), 1U) << what;
    const TextFinding& finding = checked.findings[0];
    EXPECT_EQ(std::string(finding.code), "too-long") << what;
    EXPECT_EQ(finding.line, max_line_reads + 1) << what;
    EXPECT_EQ(finding.stored_line, test.line) << what;
    EXPECT_EQ(finding.end_column, 3U) << what;
  }
}

// A line where the limit falls that goes on past the block the walk
// stopped in is kept whole all the same, as any line is up to
// longest_handed_line, its CR LF as stored: the finding's span is its whole
// first word.
TEST(CheckText, TheLimitsLineIsKeptWholePastTheBlock) {
  std::string lines;
  for (std::uint64_t line = 0; line < max_line_reads; ++line) lines += "AB\n";
  // The next block begins 94,848 bytes after the limit's line does: the
  // second line's CR is the last byte of a block.
  for (const std::string& limit_line :
       {std::string(300000, 'C') + "\r\n", std::string(94847, 'C') + "\r\n",
        std::string(100000, 'C') + " 12\n"}) {
    const TextCheck checked = check_text(as_bytes(lines + limit_line + "EF\n"));
    const std::string what = std::to_string(limit_line.size()) + " bytes";
    ASSERT_EQ(checked.findings.size(), 1U) << what;
    const TextFinding& finding = checked.findings[0];
    EXPECT_EQ(finding.line, max_line_reads + 1) << what;
    EXPECT_EQ(finding.stored_line.size(), limit_line.size()) << what;
    EXPECT_EQ(finding.stored_line, limit_line) << what;
    EXPECT_FALSE(finding.line_goes_on) << what;
    EXPECT_EQ(finding.end_column, 1 + limit_line.find_first_of(" \r\n")) << what;
  }
}

}  // namespace
}  // namespace hextab
