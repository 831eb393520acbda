// The unified diff of a table's fixes, exactly as git writes it: the header,
// hunk ranges, three lines of context, hunks merged when their context
// meets, a last line without a line end, names git would quote.
#include <gtest/gtest.h>

#include <string>

#include "fix_agreement.hpp"

namespace hextab {
namespace {

using testing::Feed;

std::string diff_of(const std::string& table, std::string_view name = "t.hex") {
  return testing::run_fix(testing::as_bytes(table), Feed{}, name).diff;
}

// Lines "L1\n" to "Ln\n" of clean pairs, with the given lines in lower case.
std::string numbered_table(int lines, std::initializer_list<int> lower) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    const bool is_lower = std::find(lower.begin(), lower.end(), line) != lower.end();
    char pair[8];
    std::snprintf(pair, sizeof pair, is_lower ? "%02x" : "%02X", line + 0xA0);
    text += std::string(pair) + "\n";
  }
  return text;
}

TEST(UnifiedDiff, NoChangeNoDiff) {
  EXPECT_EQ(diff_of("AB CD\n"), "");
  EXPECT_EQ(diff_of(""), "");
}

TEST(UnifiedDiff, AHunkWithContextAsGitWritesIt) {
  EXPECT_EQ(diff_of(numbered_table(10, {5})),
            "--- a/t.hex\n+++ b/t.hex\n"
            "@@ -2,7 +2,7 @@\n A2\n A3\n A4\n-a5\n+A5\n A6\n A7\n A8\n");
}

TEST(UnifiedDiff, ARunOfChangedLinesGivesItsOldLinesThenItsNewOnes) {
  EXPECT_EQ(diff_of(numbered_table(3, {1, 2})),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1,3 +1,3 @@\n-a1\n-a2\n+A1\n+A2\n A3\n");
}

TEST(UnifiedDiff, ContextStopsAtTheEdgesOfTheTable) {
  EXPECT_EQ(diff_of(numbered_table(2, {1})),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1,2 +1,2 @@\n-a1\n+A1\n A2\n");
  EXPECT_EQ(diff_of("ab"),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1 +1 @@\n-ab\n\\ No newline at end of file\n"
            "+AB\n\\ No newline at end of file\n");
}

TEST(UnifiedDiff, ChangesSixLinesApartShareAHunkSevenApartDoNot) {
  EXPECT_EQ(
      diff_of(numbered_table(12, {2, 9})),
      "--- a/t.hex\n+++ b/t.hex\n"
      "@@ -1,12 +1,12 @@\n A1\n-a2\n+A2\n A3\n A4\n A5\n A6\n A7\n A8\n-a9\n+A9\n AA\n AB\n AC\n");
  EXPECT_EQ(diff_of(numbered_table(14, {2, 10})),
            "--- a/t.hex\n+++ b/t.hex\n"
            "@@ -1,5 +1,5 @@\n A1\n-a2\n+A2\n A3\n A4\n A5\n"
            "@@ -7,7 +7,7 @@\n A7\n A8\n A9\n-aa\n+AA\n AB\n AC\n AD\n");
}

TEST(UnifiedDiff, AWrapAddsLinesAndShiftsTheNewSide) {
  std::string long_line = " AB";
  for (int i = 1; i < 40; ++i) long_line += " AB";
  std::string first = " AB";
  for (int i = 1; i < 32; ++i) first += " AB";
  EXPECT_EQ(diff_of("01\n" + long_line + "\nab\n02\n"),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1,4 +1,5 @@\n 01\n-" + long_line + "\n-ab\n+" + first +
                "\n+AB AB AB AB AB AB AB AB\n+AB\n 02\n");
}

TEST(UnifiedDiff, NamesAreQuotedAsGitQuotesThem) {
  EXPECT_EQ(diff_path("a/", "tables/spd.hex"), "a/tables/spd.hex");
  EXPECT_EQ(diff_path("a/", "my table.hex"), "a/my table.hex\t");
  EXPECT_EQ(diff_path("b/", "t\"1\\.hex"), "\"b/t\\\"1\\\\.hex\"");
  EXPECT_EQ(diff_path("a/", "\xC3\xA4.hex"), "\"a/\\303\\244.hex\"");
  EXPECT_EQ(diff_path("a/", "t\tab"), "\"a/t\\tab\"");
  EXPECT_EQ(diff_of("ab\n", "\xC3\xA4.hex"),
            "--- \"a/\\303\\244.hex\"\n+++ \"b/\\303\\244.hex\"\n@@ -1 +1 @@\n-ab\n+AB\n");
}

}  // namespace
}  // namespace hextab
