// --fix and --diff on real files in a folder of their own: the table
// rewritten with its fixes, a table with nothing to fix left untouched (the
// same modification time), a missing table refused with nothing written,
// the diff of a table; and the line each fix prints.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fix_agreement.hpp"
#include "programs/check/fix_command.hpp"

namespace hextab {
namespace {

namespace fs = std::filesystem;

// Gives each test a new folder of its own and removes it afterwards, so that names() can compare
// the folder's whole content and catch a stray file as well as a missing one.
class FixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The clock's ticks keep two runs of the same test apart. A folder shared with another run
    // would put extra entries into names().
    folder_ = fs::temp_directory_path() /
              (std::string("hextab-fix-test-") + test->name() + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps CR LF as given on every platform. The stream is a temporary, so the file is
  // flushed and closed before the path is returned. Writing to a name again replaces the old
  // content.
  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The directory is listed in no particular order, so a comparison with more than one expected
  // name would have to sort first.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      all.push_back(entry.path().filename().string());
    }
    return all;
  }

  fs::path folder_;
};

// The check of the table as --fix leaves it: what text it was given, in
// its last call, read to the end unless `read_at_most` says otherwise.
struct SeenText {
  // Holds what the last call read, since each call clears it; `calls` keeps adding up.
  std::string text;
  int calls = 0;
  std::size_t read_at_most = std::string::npos;
  // The returned check captures `this`, so the SeenText has to outlive the fix that runs it.
  FixedTableCheck check() {
    return [this](ByteSource& source) {
      ++calls;
      text.clear();
      std::uint8_t buffer[4096];
      for (;;) {
        // With npos the buffer's size decides. With a limit of 10, the reads ask for 10 bytes in
        // all, then for 0, which gives a count of 0 and ends the loop. The subtraction can't wrap
        // as long as a read returns no more than its room.
        const std::size_t room = std::min(sizeof buffer, read_at_most - text.size());
        const ByteSource::Result got = source.read(buffer, room);
        if (got.count == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), got.count);
      }
      CheckResult result;
      // Set so that a test can see this very result come back in the outcome's `check`.
      result.bytes = text.size();
      return result;
    };
  }
};

// Formats each fix under the fixed name t.hex instead of the real path, so the expected lines
// don't depend on the temporary folder.
class Lines final : public FixSink {
 public:
  void fixed(std::span<const FixView> fixes) override {
    for (const FixView& fix : fixes) lines.push_back(fix_line("t.hex", fix));
  }
  std::vector<std::string> lines;
};

TEST_F(FixFiles, RewritesTheTableWithItsFixes) {
  // Mixes CR LF and LF to show that each line keeps its own ending, and has lower-case digits in a
  // comment, which must stay. Upper-casing and splitting 0a1b2c counts as one fix, hence two in
  // all.
  const std::string table = write("t.hex", "23 11 0c 03\r\n0a1b2c\n# ab\n");
  Lines lines;
  SeenText seen;
  const FixOutcome outcome = fix_in_place(table, lines, seen.check());
  EXPECT_FALSE(outcome.failure) << outcome.failure.error;
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.fixes, 2u);
  EXPECT_EQ(read(table), "23 11 0C 03\r\n0A 1B 2C\n# ab\n");
  EXPECT_EQ(seen.text, "23 11 0C 03\r\n0A 1B 2C\n# ab\n") << "the check is of the fixed bytes";
  EXPECT_EQ(outcome.check.bytes, seen.text.size());
  EXPECT_EQ(lines.lines, (std::vector<std::string>{
                             "t.hex:1:7: fixed: '0c' -> '0C' [lower-case]",
                             "t.hex:2:1: fixed: '0a1b2c' -> '0A 1B 2C' [lower-case]",
                         }));
  EXPECT_EQ(names(), std::vector<std::string>{"t.hex"}) << "a temporary file was left";
}

TEST_F(FixFiles, LeavesATableWithNothingToFixAlone) {
  // The word abc is lower-case too, but has an odd number of digits and gets no fix.
  const std::string table = write("t.hex", "AB CD\nabc\n");
  const auto before = fs::last_write_time(table);
  // Moves the clock on, so that a rewrite would show as a later modification time instead of
  // falling into the same tick as `before`.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Lines lines;
  SeenText seen;
  const FixOutcome outcome = fix_in_place(table, lines, seen.check());
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(seen.text, "AB CD\nabc\n") << "checked from the one read";
  // One call is enough here: with no fix made, the text as read is also the text as left. A table
  // that changes is checked twice.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(fs::last_write_time(table), before);
  EXPECT_EQ(read(table), "AB CD\nabc\n");
  EXPECT_TRUE(lines.lines.empty());
  EXPECT_EQ(names(), std::vector<std::string>{"t.hex"});
}

TEST_F(FixFiles, AMissingTableIsAFailureAndNothingIsWritten) {
  Lines lines;
  const std::string missing = (folder_ / "missing.hex").string();
  SeenText seen;
  const FixOutcome outcome = fix_in_place(missing, lines, seen.check());
  EXPECT_EQ(outcome.failure.error, ENOENT);
  EXPECT_EQ(outcome.failure.name, missing);
  EXPECT_TRUE(names().empty());
}

// Many blocks of text through the check beside the fixer: every byte in
// order, and a check that stops reading early holds the fix back no longer.
TEST_F(FixFiles, ALargeTableIsCheckedFromItsFixedBytes) {
  std::string text;
  std::string fixed;
  for (int line = 0; text.size() < (std::size_t{5} << 20); ++line) {
    char pairs[64];
    std::snprintf(pairs, sizeof pairs, "%02x %02X 0x%02x\n", line & 0xFF, (line >> 8) & 0xFF,
                  (line * 7) & 0xFF);
    text += pairs;
    std::snprintf(pairs, sizeof pairs, "%02X %02X 0x%02X\n", line & 0xFF, (line >> 8) & 0xFF,
                  (line * 7) & 0xFF);
    fixed += pairs;
  }
  for (const std::size_t read_at_most : {std::string::npos, std::size_t{10}}) {
    // Written anew in each round, because the round before left the fixed text in the file.
    const std::string table = write("t.hex", text);
    Lines lines;
    SeenText seen;
    seen.read_at_most = read_at_most;
    const FixOutcome outcome = fix_in_place(table, lines, seen.check());
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(read(table), fixed);
    EXPECT_EQ(seen.calls, 2) << "the table as read, then as fixed";
    // For npos, substr gives the whole fixed text; for 10, just its first 10 bytes.
    EXPECT_TRUE(seen.text == fixed.substr(0, read_at_most)) << "checked otherwise than fixed";
  }
}

// A table saved anew while it is fixed, in each way that a save can come
// (the check of the fixed text, which runs while the fixed text is
// written, makes the save): the save stays, nothing is replaced, and the
// failure says so. Each way leaves all but one of what is compared as read.
TEST_F(FixFiles, ATableChangedWhileItIsFixedIsNotReplaced) {
  const std::string text = "ab cd\n0c\n";
  struct Save {
    const char* way;
    std::string saved;  // empty: removed
    void (*make)(const std::string& table, const std::string& saved, const fs::path& folder);
  };
  const Save saves[] = {
      // Of the same size, in place: only the modification time differs.
      {"written in place", "EF 01\n0D\n",
       [](const std::string& table, const std::string& saved, const fs::path&) {
         const auto before = fs::last_write_time(table);
         std::ofstream(table, std::ios::binary | std::ios::in) << saved;
         fs::last_write_time(table, before + std::chrono::seconds(1));
       }},
      // Grown in place, the modification time set back: only the size.
      {"grown in place", "ab cd\n0c\nEF\n",
       [](const std::string& table, const std::string& saved, const fs::path&) {
         const auto before = fs::last_write_time(table);
         std::ofstream(table, std::ios::binary) << saved;
         fs::last_write_time(table, before);
       }},
#ifndef _WIN32
      // Windows renames over and removes no file that is open without
      // delete sharing, as the table is while it is read: these two ways
      // are tried by the end-to-end tests, whose shell makes them beside
      // the Windows program under Wine.
      // A new file renamed over it, as editors save, of the same size and
      // time: only the file.
      {"replaced", "EF 01\n0D\n",
       [](const std::string& table, const std::string& saved, const fs::path& folder) {
         const fs::path new_file = folder / "saved.hex";
         std::ofstream(new_file, std::ios::binary) << saved;
         fs::last_write_time(new_file, fs::last_write_time(table));
         fs::rename(new_file, table);
       }},
      {"removed", "",
       [](const std::string& table, const std::string&, const fs::path&) { fs::remove(table); }},
#endif
  };
  for (const Save& save : saves) {
    const std::string table = write("t.hex", text);
    Lines lines;
    int calls = 0;
    const FixedTableCheck check = [&](ByteSource& source) {
      // The first check is of the table as read; the second, of its fix.
      if (++calls == 2) save.make(table, save.saved, folder_);
      std::uint8_t buffer[256];
      while (source.read(buffer, sizeof buffer).count != 0) {
      }
      return CheckResult{};
    };
    const FixOutcome outcome = fix_in_place(table, lines, check);
    EXPECT_EQ(calls, 2) << save.way;
    EXPECT_TRUE(outcome.failure.changed_since_read) << save.way;
    EXPECT_EQ(outcome.failure.error, 0) << save.way;
    EXPECT_EQ(outcome.failure.name, table) << save.way;
    EXPECT_FALSE(outcome.changed) << save.way;
    if (save.saved.empty()) {
      EXPECT_TRUE(names().empty()) << save.way;
    } else {
      EXPECT_EQ(read(table), save.saved) << save.way;
      EXPECT_EQ(names(), std::vector<std::string>{"t.hex"}) << save.way;
    }
  }
}

// A file named twice, here through a hard link, is diffed once: under the
// name that came first.
TEST_F(FixFiles, OneFileIsDiffedOnce) {
  const std::string table = write("t.hex", "ab\n");
  const std::string other = write("u.hex", "cd\n");
  const std::string linked = (folder_ / "linked.hex").string();
  fs::create_hard_link(table, linked);
  testing::ExactSink diff;
  DiffedFiles diffed;
  struct Naming {
    std::string name;
    const char* diff_name;
    bool diffed;
  };
  for (const Naming& naming : {Naming{table, "t.hex", true}, Naming{linked, "linked.hex", false},
                               Naming{other, "u.hex", true}, Naming{table, "t.hex", false}}) {
    const FixOutcome outcome = diff_of_table(naming.name, naming.diff_name, diff, diffed);
    EXPECT_FALSE(outcome.failure) << naming.diff_name;
    EXPECT_EQ(outcome.changed, naming.diffed) << naming.diff_name;
  }
  EXPECT_EQ(testing::as_string(diff.bytes_),
            "--- a/t.hex\n+++ b/t.hex\n@@ -1 +1 @@\n-ab\n+AB\n"
            "--- a/u.hex\n+++ b/u.hex\n@@ -1 +1 @@\n-cd\n+CD\n");
}

TEST_F(FixFiles, TheDiffIsTheFixersAndChangesNothing) {
  const std::string text = "AB\nab\n";
  const std::string table = write("t.hex", text);
  testing::ExactSink diff;
  DiffedFiles diffed;
  const FixOutcome outcome = diff_of_table(table, "tables/t.hex", diff, diffed);
  EXPECT_FALSE(outcome.failure);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(testing::as_string(diff.bytes_),
            "--- a/tables/t.hex\n+++ b/tables/t.hex\n@@ -1,2 +1,2 @@\n AB\n-ab\n+AB\n");
  EXPECT_EQ(read(table), text);
}

// Each finding of a table meets the fix that --fix makes of its word, or the
// wrap of its line, made from the line that the check hands over with it.
TEST(FindingFixes, FindingsMeetTheirFixes) {
  const std::string text = "0c abc\r\n" + std::string(97, ' ') + "AB 0a1b\n" +
                           " 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 "
                           "17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27\n# ab\n";
  class Meeting final : public FindingSink {
   public:
    void found(const Finding& finding) override {
      const std::optional<FindingFixes::Mend> mend = fixes.fix_of(finding).fix;
      const std::optional<std::string_view> line = FindingFixes::line_of(finding);
      // An entry is the place, the fix's kind with the first 5 characters of its text (or "-"
      // without a fix), then the first 6 characters of the line. The views are copied into strings
      // here, so `met` doesn't depend on the finding after the call.
      met.push_back(std::to_string(finding.line) + ":" + std::to_string(finding.column) + " " +
                    (mend ? std::string(name_of(mend->kind)) + " " + mend->text.substr(0, 5)
                          : std::string("-")) +
                    " | " + std::string(line ? line->substr(0, 6) : "(none)"));
    }
    FindingFixes fixes{FixOptions{}};
    std::vector<std::string> met;
  } meeting;
  testing::MemorySource source(testing::as_bytes(text));
  check_table(source, meeting);
  const std::vector<std::string>& met = meeting.met;
  EXPECT_EQ(
      met, (std::vector<std::string>{
               "1:1 upper-case 0C | 0c abc", "1:4 - | 0c abc",
               // The indent leaves no room to wrap: the line keeps its text.
               "2:98 - |       ", "2:99 - |       ", "2:101 - |       ", "3:98 wrap  00 0 |  00 01",
               "3:99 - |  00 01",  // the note on the long line
           }));
}

TEST(FixReport, ShowsTheFirstFixesThenHowManyMore) {
  std::vector<std::string> out;
  FixReport report("t.hex", false, [&](const std::string& line) { out.push_back(line); });
  // Leaves room for just one more fix. Of the three reported next, one is shown and two are held
  // back; with the 10 merely counted, that makes the 12 of the last line.
  std::vector<FixView> fixes(FixReport::fixes_shown - 1,
                             FixView{FixKind::upper_case, 1, 1, 2, "ab", "AB"});
  report.fixed(fixes);
  EXPECT_TRUE(report.wants_each());
  report.fixed(std::vector<FixView>(3, FixView{FixKind::upper_case, 2, 4, 2, "0c", "0C"}));
  EXPECT_FALSE(report.wants_each());
  report.counted(10);
  report.finish();
  ASSERT_EQ(out.size(), FixReport::fixes_shown + 1);
  // The report ends its lines with a LF, which fix_line by itself doesn't add.
  EXPECT_EQ(out[FixReport::fixes_shown - 1], "t.hex:2:4: fixed: '0c' -> '0C' [lower-case]\n");
  EXPECT_EQ(out.back(), "t.hex: 12 more fixes not shown (--all shows every one)\n");
}

// A fixed line names the code of the finding it mends: the checker's.
TEST(FixReport, TheCodeIsTheCheckersFindingsCode) {
  for (const char* word : {"0b", "aB", "Ab", "0x1f", "0Xab", "0a1b", "1234", "ABCDEF01", "0A,1B,",
                           "0x0A,", "AB\tCD", "ab;cd", "0A;1B", "AB,", "A1,B2", "9a9b"}) {
    const std::string table = std::string(word) + "\n";
    testing::FindingList findings;
    testing::MemorySource source(testing::as_bytes(table));
    check_table(source, findings);
    Lines fixes;
    fixes_of_line(table, 1, fixes, {.words = WordOrder::big});  // 1234 too
    // Both size checks must be fatal, since the first finding and the first fix are indexed below.
    ASSERT_EQ(findings.findings.size(), 1u) << word;
    ASSERT_EQ(fixes.lines.size(), 1u) << word;
    // The space and brackets make ends_with compare the whole code, so a code that is just the
    // tail of another can't pass.
    const std::string code = std::string(" [") + findings.findings[0].code + "]";
    EXPECT_TRUE(fixes.lines[0].ends_with(code))
        << word << ": " << fixes.lines[0] << " against" << code;
  }
}

TEST(FixReport, EachKindOfFixHasItsLine) {
  // The word's 7 characters include a real tab, which the line has to show as a backslash and a t.
  // It also holds a semicolon, yet one code is named.
  EXPECT_EQ(fix_line("t.hex", {FixKind::separators, 3, 5, 7, "0A,\t1B;", "0A 1B"}),
            "t.hex:3:5: fixed: '0A,\\t1B;' -> '0A 1B' [comma]");
  // The count of lines comes from the new text: one LF in it makes 2. The 120 is the view's
  // length, and its old text isn't shown.
  EXPECT_EQ(fix_line("t.hex", {FixKind::wrap, 2, 1, 120, "...", " AB\nCD"}),
            "t.hex:2:1: fixed: a line of 120 characters -> 2 lines [cut-at-99]");
  EXPECT_EQ(fix_line("t.hex", {FixKind::utf16, 1, 1, 16, "UTF-16LE", "ASCII"}),
            "t.hex:1:1: fixed: UTF-16LE -> ASCII [utf-16]");
}

}  // namespace
}  // namespace hextab
