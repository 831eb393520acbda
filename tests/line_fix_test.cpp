// The line fixer's steps: the quick ones, which take the commonest lines,
// give what the word-by-word step gives on the same line, counted or
// listed; and the edits of a line say where it ends and what the fixed line
// is, which --fix, --diff and the reports all take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fix_agreement.hpp"
#include "table/fix/line_fix.hpp"

namespace hextab {
namespace {

std::string fixed_line(const LineEdits& edits) {
  return std::string(edits.prefix) + std::string(edits.new_text) + std::string(edits.line_end);
}

// Lines of pairs between spaces, the shapes the quick steps take (evenly
// spaced or not, 0x, a byte order mark on line 1, CR LF, up to 98
// characters), and a few beside them that they must leave to the
// word-by-word step.
const char* const pair_lines[] = {
    "0a 1b 2c\n",
    "0A 1B 2C\n",
    "0a 1B 2c\r\n",
    "aB Cd eF",
    "0x0a 0X1b 2c\n",
    "  0a   1b\t2c \n",
    "0a  1b 2c\n",
    "\xEF\xBB\xBF"
    "0a 1b\n",
    "0a 1b 2c 3d 4e 5f 6a 7b 8c 9d aa bb cc dd ee ff 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee "
    "ff 0a\n",
    "0a 1b 2c 3d 4e 5f 6a 7b 8c 9d aa bb cc dd ee ff 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee "
    "ff 0a 1b\n",
    "0a,1b,2c\n",
    "0a 1b\x1A"
    "2c\n",
    "# 0a 1b\n",
    "0a 1b  // magic 12\n",
    "0A 1B ;\r\n",
    "@00000000\n",
    "@1000\n",
    "0a 0x\n",
    "\n",
    "",
};

TEST(LineFixer, TheQuickStepsGiveWhatTheWordByWordStepGives) {
  for (const char* stored : pair_lines) {
    for (const bool unsafe : {false, true}) {
      const FixOptions options{.unsafe = unsafe};
      EXPECT_EQ(testing::line_step_difference(stored, options), "");
      // And on a later line, where a byte order mark is no mark.
      EXPECT_EQ(testing::line_step_difference(std::string("\n") + stored, options), "");
    }
  }
}

// The unsafe fixes: each deletes a comment or an address, and is offered
// beside the line's fixes, or made with them when the options ask.
TEST(LineFixer, TheUnsafeFixesAreOfferedOrMade) {
  struct Case {
    const char* stored;
    std::uint64_t line;
    std::uint64_t bytes_before;
    const char* safe;              // the line fixed without the unsafe fixes; nullptr: unchanged
    const char* unsafe;            // and with them; nullptr: unchanged
    std::uint64_t column, length;  // of the unsafe fix; length 0: none
    std::uint64_t data_bytes;
  };
  const Case cases[] = {
      // A comment line that gives bytes, with its line end; none that gives none.
      {"# 0x13 = Revision 1.3\n", 2, 0, nullptr, "", 1, 22, 0},
      {"; 12 34\r\n", 2, 5, nullptr, "", 1, 9, 0},
      {"# nothing here\n", 2, 0, nullptr, nullptr, 0, 0, 0},
      {"# 12", 3, 0, nullptr, "", 1, 4, 0},
      {"\xEF\xBB\xBF// AB\n", 1, 0, nullptr, "\xEF\xBB\xBF", 1, 6, 0},
      {"# 12\x1A\n", 2, 0, nullptr, nullptr, 0, 0, 0},
      // An address line at its own offset, and not.
      {"@00000000\r\n", 1, 0, nullptr, "", 1, 11, 0},
      {"@0000E9F0\n", 9, 0xE9F0, nullptr, "", 1, 10, 0},
      {"@00000010\n", 9, 15, nullptr, nullptr, 0, 0, 0},
      {"@00000000 // start\n", 1, 0, nullptr, nullptr, 0, 0, 0},
      // One that gives no byte, at its own offset or not; in lower case, of
      // odd digits.
      {"@0000e9f0\n", 9, 0xE9F0, nullptr, "", 1, 10, 0},
      {"@0\n", 1, 0, nullptr, "", 1, 3, 0},
      {"@1000\r\n", 2, 0x1000, nullptr, "", 1, 7, 0},
      {"  @123", 2, 0x123, nullptr, "", 1, 6, 0},
      {"@1000\n", 2, 2, nullptr, nullptr, 0, 0, 0},
      {"@ 1000\n", 1, 0, nullptr, nullptr, 0, 0, 0},
      {"@zz\n", 1, 0, nullptr, nullptr, 0, 0, 0},
      {"@1000\x1A\n", 2, 0x1000, nullptr, nullptr, 0, 0, 0},
      // A trailing comment, with the spaces before it; the words before it
      // are fixed either way.
      {"0a 1b  // magic version 1.2\n", 2, 0, "0A 1B  // magic version 1.2\n", "0A 1B\n", 6, 22, 0},
      {"0A 1B ;\r\n", 2, 0, nullptr, "0A 1B\r\n", 6, 2, 2},
      {"0A ;1B", 2, 0, nullptr, "0A", 3, 4, 1},
      {"0A 1B # 12\x1A rest\n", 2, 0, nullptr, "0A 1B\x1A rest\n", 6, 5, 2},
      {"0A,1B;\n", 2, 0, "0A 1B\n", "0A 1B\n", 0, 0, 0},
      {"0A 1B// x\n", 2, 0, nullptr, nullptr, 0, 0, 1},
  };
  for (const Case& c : cases) {
    for (const bool unsafe : {false, true}) {
      SCOPED_TRACE(testing::literal(c.stored) + (unsafe ? ", unsafe" : ", safe"));
      LineFixer fixer(FixOptions{.unsafe = unsafe});
      KnownBytesBefore before(c.bytes_before);
      const LineEdits& edits = fixer.edits_of(c.stored, c.line, true, &before);
      const char* want = unsafe ? c.unsafe : c.safe;
      EXPECT_EQ(edits.changed, want != nullptr);
      if (want != nullptr) {
        EXPECT_EQ(fixed_line(edits), want);
      }
      EXPECT_EQ(bytes_of_line(edits), c.data_bytes);
      const std::span<const FixView> list = unsafe ? edits.fixes : edits.offered;
      const auto deletion = std::find_if(list.begin(), list.end(), [](const FixView& fix) {
        return safety_of(fix.kind) == FixSafety::unsafe;
      });
      if (c.length == 0) {
        EXPECT_TRUE(deletion == list.end());
        EXPECT_TRUE(edits.offered.empty());
        continue;
      }
      ASSERT_TRUE(deletion != list.end());
      EXPECT_EQ(deletion->column, c.column);
      EXPECT_EQ(deletion->length, c.length);
      EXPECT_EQ(deletion->text, "");
      // Offered only while it is not made.
      EXPECT_EQ(edits.offered.empty(), unsafe);
    }
  }
  // An address line not at its own offset says where it stands.
  LineFixer fixer;
  KnownBytesBefore fifteen(15);
  const LineEdits& edits = fixer.edits_of("@00000010\n", 9, true, &fifteen);
  ASSERT_EQ(edits.withheld.size(), 1u);
  EXPECT_EQ(why_not_fixed(edits.withheld[0]),
            "it is not where the bytes before it end (15): split the table here, or pad the "
            "bytes before it to the address (1 more)");
  // And so does one that gives no byte.
  KnownBytesBefore two(2);
  const LineEdits& no_byte = fixer.edits_of("@1000\n", 1, true, &two);
  ASSERT_EQ(no_byte.withheld.size(), 1u);
  EXPECT_EQ(why_not_fixed(no_byte.withheld[0]),
            "it is not where the bytes before it end (2): split the table here, or pad the "
            "bytes before it to the address (4094 more)");
}

// What one line becomes, as the table fixer writes it and a diff shows it.
TEST(LineFixer, TheEditsOfALineSayWhatItBecomes) {
  struct Case {
    const char* stored;
    std::uint64_t line;
    const char* fixed;  // nullptr: unchanged
    std::size_t fixes;
    bool ends_text;
  };
  const Case cases[] = {
      {"0a 1B\r\n", 2, "0A 1B\r\n", 1, false},
      {"\xEF\xBB\xBF"
       "0a\n",
       1,
       "\xEF\xBB\xBF"
       "0A\n",
       1, false},
      // A byte order mark is only of line 1: elsewhere it is no hex word.
      {"\xEF\xBB\xBF"
       "0a\n",
       3, nullptr, 0, false},
      {"0a 1b\x1A"
       "2c\n",
       4,
       "0A 1B\x1A"
       "2c\n",
       2, true},
      {"\x1A"
       "0a\n",
       4, nullptr, 0, true},
      {"0a0b0c xyz\n", 5, nullptr, 0, false},
      {"0a0b0c 12\n", 5, "0A 0B 0C 12\n", 1, false},
      {"0a,1b; 0c\n", 6, "0A 1B 0C\n", 2, false},
  };
  for (const Case& c : cases) {
    for (const bool listed : {true, false}) {
      LineFixer fixer;
      const LineEdits& edits = fixer.edits_of(c.stored, c.line, listed);
      EXPECT_EQ(edits.changed, c.fixed != nullptr) << c.stored;
      if (c.fixed != nullptr) {
        EXPECT_EQ(fixed_line(edits), c.fixed) << c.stored;
      }
      EXPECT_EQ(edits.fix_count, c.fixes) << c.stored;
      EXPECT_EQ(edits.ends_text, c.ends_text) << c.stored;
      for (const FixView& fix : edits.fixes) EXPECT_EQ(fix.line, c.line) << c.stored;
    }
  }
}

// The fixer keeps its buffers from line to line: a line's edits are of that
// line alone, whatever the line before it left.
TEST(LineFixer, ALineOwesNothingToTheLineBefore) {
  const char* const lines[] = {"0a 1b 2c 3d\n", "0a,1b\n",  "aa bb\n", "# x\n",
                               "0c\n",          "0a0b0c\n", "0A 1B\n"};
  for (const bool listed : {true, false}) {
    LineFixer reused;
    for (const char* stored : lines) {
      const LineEdits& again = reused.edits_of(stored, 2, listed);
      const std::string again_line = fixed_line(again);
      const std::size_t again_count = again.fix_count;
      const bool again_changed = again.changed;
      LineFixer fresh;
      const LineEdits& first = fresh.edits_of(stored, 2, listed);
      EXPECT_EQ(again_changed, first.changed) << stored;
      EXPECT_EQ(again_count, first.fix_count) << stored;
      EXPECT_EQ(again_line, fixed_line(first)) << stored;
    }
  }
}

}  // namespace
}  // namespace hextab
