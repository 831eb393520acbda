// The line fixer's steps: the quick ones, which take the commonest lines,
// give what the word-by-word step gives on the same line, counted or
// listed; and the edits of a line say where it ends and what the fixed line
// is, which --fix, --diff and the reports all take.
#include <gtest/gtest.h>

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
    "0a 0x\n",
    "\n",
    "",
};

TEST(LineFixer, TheQuickStepsGiveWhatTheWordByWordStepGives) {
  for (const char* stored : pair_lines) {
    EXPECT_EQ(testing::line_step_difference(stored), "");
    // And on a later line, where a byte order mark is no mark.
    EXPECT_EQ(testing::line_step_difference(std::string("\n") + stored), "");
  }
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
