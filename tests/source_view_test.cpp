// The terminal form of a finding: gcc 12's layout, the caret under the word
// however the line holds tabs, bytes above 0x7F and control bytes, the
// colours, and when colour and the source lines are shown.
#include <gtest/gtest.h>

#include <string>

#include "programs/report/source_view.hpp"

namespace hextab::view {
namespace {

TEST(SourceView, TheLayoutOfGcc12) {
  // Column 7 counts from 1, so six spaces stand before the caret. The length of 2 gives the caret
  // and one tilde, and the replacement text starts in the same column.
  EXPECT_EQ(location_line("t.hex", 1, 7, true, "'0c' gives no byte: lower case is not a digit",
                          "lower-case", false) +
                source_lines(1, "23 11 0c 03", 7, 2, "0C", false),
            "t.hex:1:7: warning: '0c' gives no byte: lower case is not a digit [lower-case]\n"
            "    1 | 23 11 0c 03\n"
            "      |       ^~\n"
            "      |       0C\n");
}

TEST(SourceView, TheLocationLineWithoutColourIsTheOneLineForm) {
  EXPECT_EQ(location_line("t.hex", 3, 1, false, "the last line has no line feed", "", false),
            "t.hex:3:1: note: the last line has no line feed\n");
}

TEST(SourceView, TheGutterWidensForLongNumbers) {
  // A number normally ends in the fifth place of the gutter. Six digits do not fit there, so the
  // gutter grows to keep one space before the number, and the lines without a number grow with it
  // to keep the bars in one column.
  EXPECT_EQ(source_lines(123456, "ab", 1, 2, "AB", false),
            " 123456 | ab\n"
            "        | ^~\n"
            "        | AB\n");
}

// The caret line and the fix-it line of each case: the caret must stand
// under the word as the line is shown.
struct AlignCase {
  // column and length count stored bytes, with column starting at 1, while shown and caret are
  // what appears after the gutter. A length of 0 marks an insertion point.
  const char* what;
  std::string line;
  std::uint64_t column;
  std::uint64_t length;
  std::string shown;
  std::string caret;
};

TEST(SourceView, TheCaretLinesUpWithTabsAndOtherBytes) {
  // Tabs run to the next multiple of 8, and other bytes that cannot be shown become four
  // characters such as \xC4. So in the first case byte 4 is shown after 8 places, and in the
  // fourth the word follows AB, two escapes and a space: 2 + 8 + 1 = 11 places. A word that holds
  // a tab is underlined over its shown width, 10 places for 5 bytes.
  const AlignCase cases[] = {
      {"a tab before the word", "AB\t0c", 4, 2, "AB      0c", "        ^~"},
      {"two tabs", "\t\tab", 3, 2, "                ab", "                ^~"},
      {"a tab inside the word", "AB\tCD 0c", 1, 5, "AB      CD 0c", "^~~~~~~~~~"},
      {"a byte above 0x7F before the word", "AB\xC4\xE3 0c", 6, 2, "AB\\xC4\\xE3 0c",
       "           ^~"},
      {"a byte above 0x7F in the word",
       "\xC4"
       "b 0c",
       1, 2, "\\xC4b 0c", "^~~~~"},
      {"a control byte and a lone CR", "\x01\r0c", 3, 2, "\\x01\\x0D0c", "        ^~"},
      {"an insertion at the end", "AB", 3, 0, "AB", "  ^"},
  };
  for (const AlignCase& c : cases) {
    const std::string lines = source_lines(1, c.line, c.column, c.length, "", false);
    EXPECT_EQ(lines, "    1 | " + c.shown + "\n      | " + c.caret + "\n") << c.what;
    const ShownLine shown = shown_line(c.line);
    EXPECT_EQ(shown.text, c.shown) << c.what;
    // There is one start for each stored byte and one for the end of the line, which is where the
    // insertion at column 3 of AB falls.
    ASSERT_EQ(shown.starts.size(), c.line.size() + 1) << c.what;
  }
}

TEST(SourceView, AWrapShowsEachNewLine) {
  // The line feed in the replacement starts a second line under the same gutter, and the CR before
  // it is not shown.
  EXPECT_EQ(source_lines(2, " AB CD", 1, 6, " AB\r\nCD", false),
            "    2 |  AB CD\n"
            "      | ^~~~~~\n"
            "      |  AB\n"
            "      | CD\n");
}

TEST(SourceView, ColoursAsGccColours) {
  // Warnings are bold magenta and notes bold cyan, and the code in brackets takes the colour of
  // its severity. The caret is bold green and the replacement plain green, while the gutter and
  // the source line stay uncoloured.
  EXPECT_EQ(location_line("t.hex", 1, 7, true, "text", "lower-case", true),
            "\033[01m\033[Kt.hex:1:7:\033[m\033[K \033[01;35m\033[Kwarning:\033[m\033[K text "
            "[\033[01;35m\033[Klower-case\033[m\033[K]\n");
  EXPECT_EQ(location_line("t.hex", 1, 1, false, "text", "long-line", true),
            "\033[01m\033[Kt.hex:1:1:\033[m\033[K \033[01;36m\033[Knote:\033[m\033[K text "
            "[\033[01;36m\033[Klong-line\033[m\033[K]\n");
  EXPECT_EQ(source_lines(1, "0c", 1, 2, "0C", true),
            "    1 | 0c\n"
            "      | \033[01;32m\033[K^~\033[m\033[K\n"
            "      | \033[32m\033[K0C\033[m\033[K\n");
}

TEST(SourceView, WhenColourAndSourceAreShown) {
  struct Case {
    When when;
    bool terminal;
    const char* no_color;
    bool colour;
  };
  // A null no_color stands for a variable that is not set, and an empty one counts the same. A
  // value turns colour off only under automatic: always and never decide alone, whatever the
  // terminal or the variable says.
  const Case cases[] = {
      {When::automatic, true, nullptr, true}, {When::automatic, false, nullptr, false},
      {When::automatic, true, "1", false},    {When::automatic, true, "", true},
      {When::always, false, "1", true},       {When::never, true, nullptr, false},
  };
  for (const Case& c : cases) {
    // The message prints a dash for a null no_color, since streaming a null character pointer is
    // undefined.
    EXPECT_EQ(colour_wanted(c.when, c.terminal, c.no_color), c.colour)
        << static_cast<int>(c.when) << " " << c.terminal << " " << (c.no_color ? c.no_color : "-");
  }
  EXPECT_TRUE(source_wanted(When::automatic, true));
  EXPECT_FALSE(source_wanted(When::automatic, false));
  EXPECT_TRUE(source_wanted(When::always, false));
  EXPECT_FALSE(source_wanted(When::never, true));
  EXPECT_EQ(when_named("auto"), When::automatic);
  EXPECT_EQ(when_named("always"), When::always);
  EXPECT_EQ(when_named("never"), When::never);
  EXPECT_FALSE(when_named("yes").has_value());
}

}  // namespace
}  // namespace hextab::view
