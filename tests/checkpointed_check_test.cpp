// The checkpointed check against check_text: after every edit of a text
// held in parts, as an editor's buffer is, the findings (every field, in
// order) and the counts of the whole new text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checkpointed_agreement.hpp"
#include "table/check/checkpointed_check.hpp"
#include "table/check/text_check.hpp"
#include "table/read/converter_stream.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::PartedText;

// Checks `text` both ways, with `what` to tell the edit; returns whether
// they agree.
bool agrees(CheckpointedCheck& checkpointed, const PartedText& text, const std::string& what) {
  const std::string difference = testing::checkpointed_difference(checkpointed, text);
  EXPECT_EQ(difference, "") << what;
  return difference.empty();
}

std::string random_table(std::mt19937& random, std::size_t lines) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t pairs = 1 + random() % 24;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
      if (pair > 0) text += ' ';
      text += digits[random() % 16];
      text += digits[random() % 16];
    }
    text += random() % 8 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// What an edit puts in: the slips and the bytes that change the walk the
// most.
std::string random_insert(std::mt19937& random) {
  static const std::vector<std::string> inserts = {"A",
                                                   "7",
                                                   " ",
                                                   "\n",
                                                   "\r\n",
                                                   "\r",
                                                   "\x1A",
                                                   "\xEF\xBB\xBF",
                                                   "ab",
                                                   "0x",
                                                   "G",
                                                   "\t",
                                                   ",",
                                                   "# 12 34\n",
                                                   "@ 10\n",
                                                   "@0000000C\n",
                                                   "@0004\n",
                                                   "@0000000c\n",
                                                   "0A 1B  # 5\n",
                                                   "// AB\n",
                                                   std::string(1, '\0'),
                                                   "AB CD\n",
                                                   "\n\n\n",
                                                   std::string(120, 'A'),
                                                   std::string(99, '1') + "\n",
                                                   std::string(250, 'F') + " 12\n",
                                                   "int x = 1;\n",
                                                   "See the mask below\n"};
  return inserts[random() % inserts.size()];
}

// Applies `edits` random edits to `text`, checking after each; stops at the
// first disagreement.
void edit_at_random(PartedText& text, std::mt19937& random, int edits, const std::string& name) {
  CheckpointedCheck checkpointed;
  ASSERT_TRUE(agrees(checkpointed, text, name + ": as opened"));
  for (int edit = 0; edit < edits; ++edit) {
    const std::size_t size = text.size();
    std::size_t begin = size == 0 ? 0 : random() % (size + 1);
    if (random() % 4 == 0) {  // at or beside a part's boundary
      const std::vector<std::size_t> begins = text.part_begins();
      begin = begins[random() % begins.size()];
      if (random() % 2 == 0 && begin > 0) --begin;
    }
    const std::size_t removed = random() % 3 == 0 ? random() % 8 : 0;
    const std::size_t end = std::min(size, begin + removed);
    const std::string inserted = random() % 5 == 0 ? std::string() : random_insert(random);
    text.replace(begin, end, inserted);
    const std::string what = name + ": edit " + std::to_string(edit) + " at " +
                             std::to_string(begin) + "-" + std::to_string(end) + " inserting " +
                             std::to_string(inserted.size()) + " bytes";
    if (!agrees(checkpointed, text, what)) return;
  }
}

TEST(CheckpointedCheck, RandomEditsOfRandomTablesAgreeWithTheWholeCheck) {
  std::mt19937 random(20270101);
  for (int table = 0; table < 12; ++table) {
    PartedText text(random_table(random, 40 + random() % 200), 64 + random() % 512);
    edit_at_random(text, random, 60, "random table " + std::to_string(table));
  }
}

// An edit and the text it puts in place of bytes [begin, end); a begin
// past the text's end is counted from its end (npos - 1 is the last byte).
struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

std::size_t from_end(std::size_t at, std::size_t size) {
  return at > size ? size - (std::string::npos - at) : at;
}

TEST(CheckpointedCheck, EditsThatChangeWhatTheStartOrTheEndDecideAgree) {
  constexpr std::size_t end = std::string::npos;
  std::mt19937 random(5);
  const std::string table = random_table(random, 300);
  const std::string lower = [&] {
    std::string text = table;
    for (char& c : text) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  }();
  struct Case {
    const char* what;
    std::string text;
    std::vector<Edit> edits;
  };
  const std::vector<Case> cases = {
      {"a Ctrl-Z in the middle, then after it, then taken out",
       table,
       {{2000, 2000, "\x1A"}, {2300, 2300, "\x1A"}, {3000, 3000, "zz"}, {2000, 2001, ""}}},
      {"a Ctrl-Z that only separators follow", table, {{end - 10, end - 10, "\x1A"}}},
      {"a byte order mark put in and taken out", table, {{0, 0, "\xEF\xBB\xBF"}, {0, 3, ""}}},
      {"a UTF-16 byte order mark", table, {{0, 0, "\xFF\xFE"}, {0, 2, ""}}},
      {"a binary start", table, {{0, 0, std::string(64, '\x01')}, {0, 64, ""}}},
      {"C code at the start, then taken out",
       table,
       {{0, 0, "int x = 1;\n"}, {0, 0, "#include <stdio.h>\n"}, {0, 30, ""}}},
      {"prose at the start", table, {{0, 0, "See the mask\nand the other mask\n"}}},
      {"a line grown past one piece and two",
       table,
       {{1500, 1500, std::string(90, 'A')}, {1500, 1500, std::string(120, 'B')}}},
      {"lower case everywhere, edited in the middle and at the end",
       lower,
       {{1000, 1001, ""}, {end - 1, end, ""}, {end - 1, end - 1, "q"}}},
      {"the last line feed taken out and put back", table, {{end - 1, end, ""}, {end, end, "\n"}}},
      {"all of it deleted and typed again", table, {{0, end, ""}, {0, 0, "AB\n"}}},
  };
  for (const Case& test : cases) {
    PartedText text(test.text, 512);
    CheckpointedCheck checkpointed;
    ASSERT_TRUE(agrees(checkpointed, text, std::string(test.what) + ": as opened"));
    for (std::size_t at = 0; at < test.edits.size(); ++at) {
      const std::size_t size = text.size();
      const Edit& edit = test.edits[at];
      const std::size_t begin = std::min(from_end(edit.begin, size), size);
      text.replace(begin, std::max(begin, std::min(from_end(edit.end, size), size)), edit.text);
      ASSERT_TRUE(
          agrees(checkpointed, text, std::string(test.what) + ": edit " + std::to_string(at)));
    }
  }
}

// Around the limit on line reads: lines put in and taken out before it, a
// line grown so that it takes more reads, and the limit's line edited.
TEST(CheckpointedCheck, EditsAroundTheLimitOnLineReadsAgree) {
  // One read short of the limit, as opened.
  std::string text = "AB CD\n";
  for (std::uint64_t line = 0; line < max_line_reads - 4; ++line) text += "AB\n";
  text += "EF 01\n12\n";
  PartedText parted(text, std::size_t{64} << 10);
  CheckpointedCheck checkpointed;
  ASSERT_TRUE(agrees(checkpointed, parted, "as opened"));
  EXPECT_FALSE(checkpointed.result().too_long);
  const std::vector<bool> too_long = {true, true, true, false, true, false, true, false};
  const std::vector<Edit> edits = {
      {100, 100, "\n"},                          // the last line now meets the limit
      {100, 100, "\n\n\n"},                      // the limit falls before it
      {text.size() - 3, text.size() - 3, "cd"},  // after the limit: nothing changes
      {100, 104, ""},                            // back under it
      {2000, 2000, std::string(300, 'A')},       // a line of four reads
      {2000, 2300, ""},
      // Lines enough that the limit falls in a part before the last.
      {100, 100, std::string(200000, '\n')},
      {100, 200100, ""},
  };
  for (std::size_t at = 0; at < edits.size(); ++at) {
    const std::size_t size = parted.size();
    parted.replace(std::min(edits[at].begin, size), std::min(edits[at].end, size), edits[at].text);
    ASSERT_TRUE(agrees(checkpointed, parted, "edit " + std::to_string(at)));
    EXPECT_EQ(checkpointed.result().too_long, too_long[at]) << "edit " << at;
  }
  // The limit's line made longer than a read of the walk: kept whole.
  parted.replace(100, 100, "\n\n");
  ASSERT_TRUE(agrees(checkpointed, parted, "the limit at the line before the last"));
  parted.replace(parted.size() - 9, parted.size() - 9, std::string(300000, 'C'));
  ASSERT_TRUE(agrees(checkpointed, parted, "the limit's line made long"));
  ASSERT_TRUE(checkpointed.result().too_long);
  const TextFinding too_long_finding = checkpointed.findings().back();
  EXPECT_GT(too_long_finding.stored_line.size(), 300000U);
  EXPECT_TRUE(too_long_finding.stored_line.ends_with('\n'));
  EXPECT_FALSE(too_long_finding.line_goes_on);
}

// A text of no parts is the empty text, and the parts that come after it
// are checked as a text of their own.
TEST(CheckpointedCheck, NoPartsAtAllAndThenSome) {
  CheckpointedCheck checkpointed;
  checkpointed.check({});
  EXPECT_EQ(checkpointed.findings().size(), check_text({}).findings.size());
  const std::string text = "ab\n";
  const std::vector<TextPart> parts = {{7, as_bytes(text)}};
  checkpointed.check(parts);
  ASSERT_EQ(testing::shown(checkpointed.findings()),
            testing::shown(check_text(as_bytes(text)).findings));
  EXPECT_EQ(checkpointed.findings().size(), 1U);
  checkpointed.check({});
  EXPECT_TRUE(checkpointed.findings().empty());
}

// An edit in the middle walks the parts it made, and nothing else: the
// stretches after them take over, the last one too.
TEST(CheckpointedCheck, AnEditInTheMiddleWalksItsPartsAlone) {
  std::mt19937 random(11);
  PartedText text(random_table(random, 4000), 1024);
  CheckpointedCheck checkpointed;
  ASSERT_TRUE(agrees(checkpointed, text, "as opened"));
  EXPECT_EQ(checkpointed.walked_bytes(), text.size());
  for (const std::size_t at : {text.size() / 2, text.size() / 3, text.size() / 4}) {
    std::set<std::uint64_t> before;
    for (const TextPart& part : text.parts()) before.insert(part.id);
    text.replace(at, at, "ab\n");
    std::uint64_t made = 0;
    for (const TextPart& part : text.parts()) {
      if (before.count(part.id) == 0) made += part.bytes.size();
    }
    ASSERT_TRUE(agrees(checkpointed, text, "an edit at " + std::to_string(at)));
    EXPECT_EQ(checkpointed.walked_bytes(), made) << "an edit at " << at;
  }
  checkpointed.check(text.parts());
  EXPECT_EQ(checkpointed.walked_bytes(), 0) << "no edit";
}

#ifdef HEXTAB_TEST_CORPUS
TEST(CheckpointedCheck, RandomEditsOfTheCorpusTablesAgreeWithTheWholeCheck) {
  std::mt19937 random(7);
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HEXTAB_TEST_CORPUS)) {
    if (entry.path().extension() == ".md") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    PartedText text(bytes, 4096);
    edit_at_random(text, random, 40, entry.path().filename().string());
    ++tables;
  }
  EXPECT_GT(tables, 0);
}
#endif

}  // namespace
}  // namespace hextab
