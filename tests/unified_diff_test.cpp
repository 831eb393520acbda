// The unified diff of a table's fixes, exactly as git writes it: the header,
// hunk ranges, three lines of context, hunks merged when their context
// meets, a last line without a line end, names git would quote.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fix_agreement.hpp"
#include "table/fix/git_binary_patch.hpp"
#include "table/fix/git_paths.hpp"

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
  // One line of a pair is no habit: the wrap's lines take 32 pairs.
  EXPECT_EQ(diff_of("01 02\n" + long_line + "\nab\n"),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1,3 +1,4 @@\n 01 02\n-" + long_line + "\n-ab\n+" +
                first + "\n+AB AB AB AB AB AB AB AB\n+AB\n");
  // Where the table's lines hold one pair each, so do those of the wrap.
  std::string one_a_line = "+ AB\n";
  for (int i = 1; i < 40; ++i) one_a_line += "+AB\n";
  EXPECT_EQ(diff_of("01\n" + long_line + "\nab\n02\n"),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1,4 +1,43 @@\n 01\n-" + long_line + "\n-ab\n" +
                one_a_line + "+AB\n 02\n");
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

// Passes that each hold fewer hunks than the table has write the same diff
// as one pass that holds them all.
TEST(UnifiedDiff, HunksFoundAFewAtATimeGiveTheSameDiff) {
  const std::string table = numbered_table(60, {2, 3, 10, 20, 28, 36, 44, 60});
  const std::string whole = diff_of(table);
  ASSERT_NE(whole.find("@@ -57,4 +57,4 @@"), std::string::npos) << whole;
  for (const std::size_t held : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    EXPECT_EQ(testing::run_fix(testing::as_bytes(table), Feed{}, "t.hex", held).diff, whole)
        << held << " hunks a pass";
  }
}

// A line too long to fix comes in parts: as context it is written whole,
// and nothing of it is held.
TEST(UnifiedDiff, ALineTooLongToFixIsContextInParts) {
  const std::string long_line(longest_fixed_line + 5000, 'A');
  for (const std::string& end : {std::string("\n"), std::string()}) {
    const std::string table = "ab\n" + long_line + end;
    std::string expected = "--- a/t.hex\n+++ b/t.hex\n@@ -1,2 +1,2 @@\n-ab\n+AB\n " + long_line;
    expected += end.empty() ? "\n\\ No newline at end of file\n" : "\n";
    for (const std::size_t block : {std::size_t{4096}, std::size_t{1} << 18}) {
      Feed feed;
      feed.block_size = block;
      EXPECT_TRUE(testing::run_fix(testing::as_bytes(table), feed).diff == expected)
          << "blocks of " << block << (end.empty() ? ", no line end" : "");
    }
  }
}

// A run of changed lines whose new lines pass what is held goes in parts,
// each its old lines and then its new ones.
TEST(UnifiedDiff, AVeryLongRunOfChangesIsWrittenInParts) {
  std::string table;
  std::string fixed;
  const std::string line = "ab cd ef 01 23 45 67 89\n";
  const std::string fixed_line = "AB CD EF 01 23 45 67 89\n";
  const std::size_t lines = UnifiedDiff::longest_held_run / fixed_line.size() + 100;
  for (std::size_t i = 0; i < lines; ++i) table += line;
  const std::string diff = diff_of(table);
  const std::size_t first_added = diff.find("\n+AB");
  const std::size_t removed_after = diff.find("\n-", first_added);
  ASSERT_NE(removed_after, std::string::npos) << "one part only";
  EXPECT_GT(first_added, UnifiedDiff::longest_held_run / 2);
  std::string patched;
  ASSERT_TRUE(testing::apply_diff(table, diff, patched));
  for (std::size_t i = 0; i < lines; ++i) fixed += fixed_line;
  EXPECT_TRUE(patched == fixed);
}

// The object names are git's own for these contents; the literals were
// read back with Python's base64.b85decode and zlib.decompress, and the
// shell tests apply such patches with git apply.
TEST(UnifiedDiff, ABinaryPatchAsGitWritesIt) {
  EXPECT_EQ(git_blob_name({}), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
  EXPECT_EQ(git_blob_name(testing::as_bytes("hello\n")),
            "ce013625030ba8dba906f756967f9e9ca394464a");
  const std::string patch = git_binary_patch("sub/u 1.hex", testing::as_bytes("hello\n"), {});
  EXPECT_EQ(
      patch,
      "diff --git a/sub/u 1.hex b/sub/u 1.hex\n"
      "index ce013625030ba8dba906f756967f9e9ca394464a..e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n"
      "GIT binary patch\nliteral 0\nKcmV+b0RR6000031\n\nliteral 6\n"
      "QcmV+h0QvuDWo&G33J6OA9{>OV\n\n");
}

// Names as git writes them: from the folder, every ".", ".." and doubled
// separator resolved; nothing outside the folder.
TEST(UnifiedDiff, NamesFromTheCurrentFolder) {
  struct Case {
    const char* name;
    const char* folder;
    bool windows;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"./x.hex", "/w", false, "x.hex"},
      {"sub//y.hex", "/w", false, "sub/y.hex"},
      {"sub/../z.hex", "/w", false, "z.hex"},
      {"/w/a/t.hex", "/w", false, "a/t.hex"},
      {"//w/./t.hex", "/w", false, "t.hex"},
      {"../sub/w.hex", "/w/sub", false, "w.hex"},
      {"../x.hex", "/w/sub", false, std::nullopt},
      {"/other/t.hex", "/w", false, std::nullopt},
      {"/wide/t.hex", "/w", false, std::nullopt},
      {".", "/w", false, std::nullopt},
      {"sub\\m.hex", "/w", false, "sub\\m.hex"},
      {"sub\\m.hex", "C:\\w", true, "sub/m.hex"},
      {"c:\\W\\Sub\\m.hex", "C:\\w", true, "Sub/m.hex"},
      {"\\w\\m.hex", "C:\\w", true, "m.hex"},
      {"C:m.hex", "C:\\w", true, "m.hex"},
      {"D:\\w\\m.hex", "C:\\w", true, std::nullopt},
      {"Z:/tmp/t.hex", "Z:\\tmp", true, "t.hex"},
      {"/tmp/t.hex", "Z:\\tmp", true, "t.hex"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_in_folder(c.name, c.folder, c.windows), c.path)
        << c.name << " from " << c.folder << (c.windows ? " (Windows)" : "");
  }
}

}  // namespace
}  // namespace hextab
