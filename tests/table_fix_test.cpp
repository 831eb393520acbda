// The fixer: which words it fixes and to what, and on whole tables the exact
// fixed text, the fixes it names and the bytes hextab then gives. Every table
// case is also fed in blocks of several sizes and through reads of random
// lengths, and held to the agreement in fix_agreement.hpp: nothing left to
// fix, the same warnings but those fixed, the diff giving the fixed text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fix_agreement.hpp"

namespace hextab {
namespace {

using testing::Feed;
using testing::literal;

constexpr auto upper_case = FixKind::upper_case;
constexpr auto split_run = FixKind::split_run;
constexpr auto separators = FixKind::separators;
constexpr auto wrap = FixKind::wrap;

struct WordCase {
  const char* word;
  const char* fixed;  // nullptr: no fix
  FixKind kind;
};

TEST(FixForWord, FixesOnlyWhereTheBytesAreBeyondDoubt) {
  static const std::string run_of_66(66, 'a');
  static const std::string run_of_65(65, 'a');
  const WordCase cases[] = {
      // Lower and mixed case, the prefix as written.
      {"0b", "0B", upper_case},
      {"aB", "AB", upper_case},
      {"Ab", "AB", upper_case},
      {"0x1f", "0x1F", upper_case},
      {"0Xab", "0XAB", upper_case},
      // Runs of an even number of digits, in any case, but 4, 8 and 16.
      {"0a1b2c", "0A 1B 2C", split_run},
      {"ABCDEF0123", "AB CD EF 01 23", split_run},
      {"123456789ABCDEF012", "12 34 56 78 9A BC DE F0 12", split_run},
      {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
       "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 44 55 66 77 88 99 AA BB CC DD "
       "EE FF",
       split_run},
      // Pairs joined by commas, semicolons or tabs.
      {"0A,1B,", "0A 1B", separators},
      {"0x0A,", "0x0A", separators},
      {"0x0a,0X1B;", "0x0A 0X1B", separators},
      {"AB\tCD", "AB CD", separators},
      {"ab;cd;ef", "AB CD EF", separators},
      {"AB,", "AB", separators},
      // Clean pairs.
      {"AB", nullptr, upper_case},
      {"0xAB", nullptr, upper_case},
      {"0X01", nullptr, upper_case},
      // In doubt: odd runs, runs too long, single digits, a prefix on a run,
      // empty places, a trailing tab, other bytes.
      {"abc", nullptr, upper_case},
      {"ABCDE", nullptr, upper_case},
      {"a", nullptr, upper_case},
      {"AB", nullptr, upper_case},
      {run_of_65.c_str(), nullptr, upper_case},
      // Words of 16, 32 or 64 bits: which byte comes first, the text does
      // not say.
      {"0a1b", nullptr, upper_case},
      {"00000297", nullptr, upper_case},
      {"0011223344556677", nullptr, upper_case},
      {"0x0a1b", nullptr, upper_case},
      {"0A,,1B", nullptr, upper_case},
      {",0A", nullptr, upper_case},
      {"0A,1B,,", nullptr, upper_case},
      {"AB\t", nullptr, upper_case},
      {"0A,1BC", nullptr, upper_case},
      {"0A,G1", nullptr, upper_case},
      {"0x", nullptr, upper_case},
      {"xy", nullptr, upper_case},
      {"\xC4\xE3", nullptr, upper_case},
      {"#ab", nullptr, upper_case},
  };
  for (const WordCase& c : cases) {
    const std::optional<WordFix> fix = fix_for_word(c.word);
    if (c.fixed == nullptr) {
      EXPECT_FALSE(fix.has_value()) << literal(c.word) << " got " << literal(fix->text);
      continue;
    }
    ASSERT_TRUE(fix.has_value()) << literal(c.word);
    EXPECT_EQ(fix->text, c.fixed) << literal(c.word);
    EXPECT_EQ(fix->kind, c.kind) << literal(c.word);
  }
}

// A run of 4, 8 or 16 digits is split only in the order asked for, with 0x
// or 0X before it as without; other runs after 0x stay in doubt.
struct OrderedWordCase {
  const char* word;
  WordOrder words;
  const char* fixed;  // nullptr: no fix
  const char* no_fix;
};

TEST(FixForWord, SplitsAWordInTheOrderAskedWithOrWithoutItsPrefix) {
  const char* const not_said =
      "a run of 8 digits may be a 32-bit word, whose byte order the text does not say: "
      "--words=little or --words=big splits it";
  const OrderedWordCase cases[] = {
      {"12345678", WordOrder::little, "78 56 34 12", nullptr},
      {"0x12345678", WordOrder::little, "78 56 34 12", nullptr},
      {"0X12345678", WordOrder::little, "78 56 34 12", nullptr},
      {"0x12345678", WordOrder::big, "12 34 56 78", nullptr},
      {"0xab12", WordOrder::little, "12 AB", nullptr},
      {"0x0011223344556677", WordOrder::big, "00 11 22 33 44 55 66 77", nullptr},
      {"0x0011223344556677", WordOrder::little, "77 66 55 44 33 22 11 00", nullptr},
      {"0x12345678", WordOrder::unsplit, nullptr, not_said},
      {"12345678", WordOrder::unsplit, nullptr, not_said},
      {"0X1234", WordOrder::unsplit, nullptr,
       "a run of 4 digits may be a 16-bit word, whose byte order the text does not say: "
       "--words=little or --words=big splits it"},
      // Not a word of 16, 32 or 64 bits: a number after 0x, in doubt either way.
      {"0x0a1b2c", WordOrder::little, nullptr, "its pieces are not all pairs"},
      {"0x123456789A", WordOrder::big, nullptr, "its pieces are not all pairs"},
      {"0x1234567", WordOrder::little, nullptr, "its pieces are not all pairs"},
      {"0x0x12345678", WordOrder::little, nullptr, nullptr},
  };
  for (const OrderedWordCase& c : cases) {
    const FixOptions options{.words = c.words};
    const std::optional<WordFix> fix = fix_for_word(c.word, options);
    const std::string order = std::to_string(static_cast<int>(c.words));
    if (c.fixed != nullptr) {
      ASSERT_TRUE(fix.has_value()) << literal(c.word) << ", words " << order;
      EXPECT_EQ(fix->text, c.fixed) << literal(c.word) << ", words " << order;
      EXPECT_EQ(fix->kind, split_run) << literal(c.word);
      continue;
    }
    EXPECT_FALSE(fix.has_value()) << literal(c.word) << " got " << literal(fix->text);
    std::string out;
    FixKind kind = upper_case;
    std::optional<NoFix> doubt;
    EXPECT_FALSE(fix_word_into(c.word, options, out, kind, doubt));
    if (c.no_fix == nullptr) {
      EXPECT_FALSE(doubt.has_value()) << literal(c.word);
      continue;
    }
    ASSERT_TRUE(doubt.has_value()) << literal(c.word);
    EXPECT_EQ(why_not_fixed({*doubt, 1, 1, c.word}), c.no_fix) << literal(c.word);
  }
}

struct Expected {
  FixKind kind;
  std::uint64_t line;
  std::uint64_t column;
  std::uint64_t length;
  const char* text;
};

struct TableCase {
  const char* what;
  std::string table;
  std::string fixed;
  std::string bytes;  // what hextab gives for the fixed table, as pairs
  std::vector<Expected> fixes;
};

std::string spaces(std::size_t count) {
  return std::string(count, ' ');
}

// `count` pairs 00, 01, ..., one space between.
std::string pairs(std::size_t count, bool lower = false) {
  const std::string_view digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += digits[(i / 16) % 16];
    text += digits[i % 16];
  }
  return text;
}

// A line of `count` pairs 0x00, 0x01, ..., one space between, and its line
// feed.
std::string prefixed(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += "0x" + pairs(i + 1).substr(3 * i, 2);
  }
  return text + "\n";
}

// The bytes of lines of prefixed() pairs, as pairs.
std::string hex_of_prefixed(std::initializer_list<std::size_t> counts) {
  std::string text;
  for (const std::size_t count : counts) text += (text.empty() ? "" : " ") + pairs(count);
  return text;
}

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  return testing::hex(bytes);
}

const std::vector<TableCase>& table_cases() {
  static const std::vector<TableCase> all = {
      {"nothing to fix", "AB CD\n# a comment\n", "AB CD\n# a comment\n", "AB CD", {}},
      {"lower case, in place",
       "23 11 0c 03\n",
       "23 11 0C 03\n",
       "23 11 0C 03",
       {{upper_case, 1, 7, 2, "0C"}}},
      {"lower case after 0x and in mixed case",
       "0x1f aB\n",
       "0x1F AB\n",
       "1F AB",
       {{upper_case, 1, 1, 4, "0x1F"}, {upper_case, 1, 6, 2, "AB"}}},
      {"xxd -p lines",
       "0a1b2c3d4e5f\n4e5f60\n",
       "0A 1B 2C 3D 4E 5F\n4E 5F 60\n",
       "0A 1B 2C 3D 4E 5F 4E 5F 60",
       {{split_run, 1, 1, 12, "0A 1B 2C 3D 4E 5F"}, {split_run, 2, 1, 6, "4E 5F 60"}}},
      {"words of a $readmemh file stay as they are",
       "00000297\n02028293\nab\n",
       "00000297\n02028293\nAB\n",
       "97 93 AB",
       {{upper_case, 3, 1, 2, "AB"}}},
      {"a C array",
       "  0x0A, 0x1B,\n  0x2c, 0x3d\n",
       "  0x0A 0x1B\n  0x2C 0x3D\n",
       "0A 1B 2C 3D",
       {{separators, 1, 3, 5, "0x0A"},
        {separators, 1, 9, 5, "0x1B"},
        {separators, 2, 3, 5, "0x2C"},
        {upper_case, 2, 9, 4, "0x3D"}}},
      {"commas and semicolons without spaces",
       "0A,1B,2C,\n3d;4e\n",
       "0A 1B 2C\n3D 4E\n",
       "0A 1B 2C 3D 4E",
       {{separators, 1, 1, 9, "0A 1B 2C"}, {separators, 2, 1, 5, "3D 4E"}}},
      {"tabs between pairs",
       "AB\tCD\tEF\n",
       "AB CD EF\n",
       "AB CD EF",
       {{separators, 1, 1, 8, "AB CD EF"}}},
      {"CR LF line ends are kept",
       "ab cd\r\nEF\r\n",
       "AB CD\r\nEF\r\n",
       "AB CD EF",
       {{upper_case, 1, 1, 2, "AB"}, {upper_case, 1, 4, 2, "CD"}}},
      {"a last line without a line end",
       "AB\n0c0d0e",
       "AB\n0C 0D 0E",
       "AB 0C 0D 0E",
       {{split_run, 2, 1, 6, "0C 0D 0E"}}},
      {"columns on the first line count from after a byte order mark",
       "\xEF\xBB\xBF"
       "23 0c\n",
       "\xEF\xBB\xBF"
       "23 0C\n",
       "23 0C",
       {{upper_case, 1, 4, 2, "0C"}}},
      {"words in doubt stay as they are",
       "abc 0d ABCDE 0x0a1b 0A,,1B\n",
       "abc 0D ABCDE 0x0a1b 0A,,1B\n",
       "0D DE 1B",
       {{upper_case, 1, 5, 2, "0D"}}},
      {"comment and address lines are not fixed",
       "# 0a 0b\n; cd\n// ef\n@0a\n0a\n",
       "# 0a 0b\n; cd\n// ef\n@0a\n0A\n",
       "0A",
       {{upper_case, 5, 1, 2, "0A"}}},
      // Only table text: a line with any other word keeps its text.
      {"a quoted string, prose and slips keep their text",
       "Bytes of the mask\n\"de ad be ef\"\nab cd\n/ ab\nab G1\n",
       "Bytes of the mask\n\"de ad be ef\"\nAB CD\n/ ab\nab G1\n",
       "AB CD",
       {{upper_case, 3, 1, 2, "AB"}, {upper_case, 3, 4, 2, "CD"}}},
      // A file with a line of code is no table: nothing in it is fixed.
      {"C keeps its text, and so do the lines of table text beside it",
       "int mask = 0xff; /* 0xab */\n\"de ad be ef\"\n{ 0x78, 0xb6 };\nab cd\n/ ab\nab G1\n",
       "int mask = 0xff; /* 0xab */\n\"de ad be ef\"\n{ 0x78, 0xb6 };\nab cd\n/ ab\nab G1\n",
       "",
       {}},
      {"hex words in any case, with or without 0x, joined by separators, are table text",
       "0x0a, 0X1B;2c\t3D,\n",
       "0x0A 0X1B 2C 3D\n",
       "0A 1B 2C 3D",
       {{separators, 1, 1, 5, "0x0A"}, {separators, 1, 7, 11, "0X1B 2C 3D"}}},
      {"a line with a NUL is not fixed",
       std::string("ab\0 cd\nef\n", 10),
       std::string("ab\0 cd\nEF\n", 10),
       "EF",
       {{upper_case, 2, 1, 2, "EF"}}},
      {"nothing after the Ctrl-Z that ends the table",
       "ab\n0c\x1A"
       "dd\nee\n",
       "AB\n0C\x1A"
       "dd\nee\n",
       "AB 0C",
       {{upper_case, 1, 1, 2, "AB"}, {upper_case, 2, 1, 2, "0C"}}},

      // UTF-16 of ASCII, as PowerShell 5.1 writes it.
      {"UTF-16 LE with a byte order mark, then its words",
       std::string("\xFF\xFE"
                   "0\0a\0 \0"
                   "1\0B\0\r\0\n\0",
                   16),
       "0A 1B\r\n",
       "0A 1B",
       {{FixKind::utf16, 1, 1, 16, "ASCII"}, {upper_case, 1, 1, 2, "0A"}}},
      {"UTF-16 BE without a mark",
       std::string("\0"
                   "A\0B\0\n",
                   6),
       "AB\n",
       "AB",
       {{FixKind::utf16, 1, 1, 6, "ASCII"}}},
      // Found by the fuzz target: the checker warns of UTF-16 alone, and
      // shows no fix of the words.
      {"UTF-16 of more than ASCII keeps its words as they are",
       std::string("\0A\0B\0\n\0\n0xab\n", 13),
       std::string("\0A\0B\0\n\0\n0xab\n", 13),
       "",
       {}},
      {"UTF-16 beyond ASCII stays",
       std::string("\xFF\xFE"
                   "A\0B\0\xE9\0\n\0",
                   10),
       std::string("\xFF\xFE"
                   "A\0B\0\xE9\0\n\0",
                   10),
       "",
       {}},

      // The 99-character cut.
      {"a line that loses a pair to the cut is wrapped at its spaces",
       " " + pairs(40) + "\n",
       " " + pairs(32) + "\n" + pairs(40).substr(96) + "\n",
       pairs(40),
       {{wrap, 1, 1, 120, nullptr}}},
      {"the byte order mark counts in the first line's first piece",
       "\xEF\xBB\xBF " + pairs(40) + "\n",
       "\xEF\xBB\xBF " + pairs(31) + "\n" + pairs(40).substr(93) + "\n",
       pairs(40),
       {{wrap, 1, 1, 120, nullptr}}},
      {"a long line is wrapped at the width of most of the table's lines",
       prefixed(16) + prefixed(16) + prefixed(24) + prefixed(16),
       prefixed(16) + prefixed(16) + prefixed(16) + prefixed(24).substr(80) + prefixed(16),
       hex_of_prefixed({16, 16, 24, 16}),
       {{wrap, 3, 1, 119, nullptr}}},
      {"a usual width wider than a line holds is held to 98 characters",
       pairs(33) + "\n" + pairs(33) + "\n" + prefixed(45),
       pairs(33) + "\n" + pairs(33) + "\n" + prefixed(19) + prefixed(38).substr(95) +
           prefixed(45).substr(190),
       pairs(33) + " " + pairs(33) + " " + pairs(45),
       {{wrap, 3, 1, 224, nullptr}}},
      {"a usual width of 8, on an indented line of lower case",
       pairs(8) + "\n" + pairs(8) + "\n " + pairs(40, true) + "\n",
       pairs(8) + "\n" + pairs(8) + "\n " + pairs(8) + "\n" + pairs(16).substr(24) + "\n" +
           pairs(24).substr(48) + "\n" + pairs(32).substr(72) + "\n" + pairs(40).substr(96) + "\n",
       pairs(8) + " " + pairs(8) + " " + pairs(40),
       {}},
      {"a line of 40 pairs from column 1 loses nothing and stays",
       pairs(40) + "\n",
       pairs(40) + "\n",
       pairs(40),
       {}},
      {"a wrapped CR LF line keeps CR LF",
       " " + pairs(40) + "\r\nAB\r\n",
       " " + pairs(32) + "\r\n" + pairs(40).substr(96) + "\r\nAB\r\n",
       pairs(40) + " AB",
       {{wrap, 1, 1, 120, nullptr}}},
      {"a wrapped last line without a line end takes LF, as its finding shows it",
       "AB\r\n " + pairs(40),
       "AB\r\n " + pairs(32) + "\n" + pairs(40).substr(96),
       "AB " + pairs(40),
       {{wrap, 2, 1, 120, nullptr}}},
      {"indent stays, double spaces stay, spaces at the break go",
       "   " + pairs(31) + "  " + pairs(9) + "\n",
       "   " + pairs(31) + "\n" + pairs(9) + "\n",
       pairs(31) + " " + pairs(9),
       {{wrap, 1, 1, 123, nullptr}}},
      {"a long line that loses nothing stays",
       spaces(150) + "AB\n",
       spaces(150) + "AB\n",
       "AB",
       {}},
      {"a long line of lower case, fixed and wrapped",
       " " + pairs(40, true) + "\n",
       " " + pairs(32) + "\n" + pairs(40).substr(96) + "\n",
       pairs(40),
       {}},  // the case fixes and the wrap: counted below
      {"fixes that would move the cut under a word in doubt are left out",
       pairs(31) + " abc 0a1b\n",
       pairs(31) + " abc 0a1b\n",
       pairs(31),
       {}},
      {"a fix that makes a line too long for its words in doubt is left out",
       pairs(30) + " ABC 0a1b\n",
       pairs(30) + " ABC 0a1b\n",
       pairs(30),
       {}},
      // Found by the fuzz target: split, the run's first pair ends where the
      // cut falls, and the indent leaves no room to wrap; and a split that
      // moves the cut onto a clean pair after it.
      {"a fix whose pair the cut would drop, with no room to wrap, is left out",
       spaces(97) + "0ABC\n",
       spaces(97) + "0ABC\n",
       "BC",
       {}},
      {"a fix that moves the cut onto a clean pair, with no room to wrap, is left out",
       spaces(100) + "AABB " + spaces(90) + "CD\n",
       spaces(100) + "AABB " + spaces(90) + "CD\n",
       "CD",
       {}},
      {"a fix that makes a clean line long, losing nothing",
       pairs(31) + " 0a1b2c\n",
       pairs(31) + " 0A 1B 2C\n",
       pairs(31) + " 0A 1B 2C",
       {{split_run, 1, 94, 6, "0A 1B 2C"}}},
      {"a fix that makes a clean line lose a pair wraps it",
       pairs(30) + "  0a1b2c\n",
       pairs(30) + "  0A 1B\n2C\n",
       pairs(30) + " 0A 1B 2C",
       {{split_run, 1, 92, 6, "0A 1B 2C"}, {wrap, 1, 1, 97, nullptr}}},
  };
  return all;
}

// The bytes of line `line` from byte column `column` (from 1, after a byte
// order mark on the first line), as stored.
std::string stored_span(std::string_view table, std::uint64_t line, std::uint64_t column,
                        std::uint64_t length) {
  std::size_t at = table.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::uint64_t n = 1; n < line; ++n) at = table.find('\n', at) + 1;
  return std::string(
      table.substr(at + static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length)));
}

std::vector<Feed> feeds() {
  return {Feed{}, {1, 0, 0}, {3, 0, 0}, {64, 0, 0}, {4096, 7, 5}, {100, 3, 11}};
}

TEST(FixTable, GivesTheExactTextAndTheBytesMeant) {
  for (const TableCase& c : table_cases()) {
    SCOPED_TRACE(c.what);
    const testing::FixRun run = testing::run_fix(testing::as_bytes(c.table), Feed{});
    EXPECT_EQ(run.fixed, c.fixed) << literal(run.fixed);
    EXPECT_EQ(run.result.changed, c.fixed != c.table);
    const testing::PipelineRun bytes = testing::run_pipeline(testing::as_bytes(run.fixed), Feed{});
    EXPECT_EQ(hex_of(bytes.bytes), c.bytes);
    if (!c.fixes.empty()) {
      ASSERT_EQ(run.fixes.size(), c.fixes.size()) << testing::show(run.fixes);
      for (std::size_t i = 0; i < c.fixes.size(); ++i) {
        const Expected& want = c.fixes[i];
        const testing::FixRecord& got = run.fixes[i];
        EXPECT_EQ(got.kind, want.kind) << testing::show(got);
        EXPECT_EQ(got.line, want.line) << testing::show(got);
        EXPECT_EQ(got.column, want.column) << testing::show(got);
        EXPECT_EQ(got.length, want.length) << testing::show(got);
        if (want.text != nullptr) {
          EXPECT_EQ(got.text, want.text) << testing::show(got);
        }
        if (run.fixes.front().kind != FixKind::utf16) {
          EXPECT_EQ(got.old_text, stored_span(c.table, got.line, got.column, got.length))
              << testing::show(got);
        }
      }
    }
    const std::string difference =
        testing::first_fix_difference(testing::as_bytes(c.table), feeds());
    EXPECT_EQ(difference, "");
  }
}

TEST(FixTable, ALowerCaseLongLineGetsEveryCaseFixAndOneWrap) {
  const std::string table = " " + pairs(40, true) + "\n";
  const testing::FixRun run = testing::run_fix(testing::as_bytes(table), Feed{});
  std::size_t case_fixes = 0;
  std::size_t wraps = 0;
  for (const testing::FixRecord& fix : run.fixes) {
    if (fix.kind == upper_case) ++case_fixes;
    if (fix.kind == wrap) ++wraps;
  }
  // 00 to 09 and 10 to 19 ... have no letter: only pairs with a-f change.
  std::size_t lettered = 0;
  for (std::size_t i = 0; i < 40; ++i) lettered += (i & 15) >= 10 ? 1 : 0;
  EXPECT_EQ(case_fixes, lettered);
  EXPECT_EQ(wraps, 1u);
  EXPECT_EQ(run.fixes.back().kind, wrap) << "the wrap comes last, its text holding the others";
}

// A line longer than the fixer holds is copied as it is; a Ctrl-Z in it,
// past what was held, still ends the table.
TEST(FixTable, ACtrlZInALineTooLongToFixStillEndsTheTable) {
  const std::size_t length = longest_fixed_line + 300000;
  std::string table(length, 'a');
  table[longest_fixed_line + 290000] = '\x1A';
  table += "\nab\n";
  testing::MemorySource source(testing::as_bytes(table));
  testing::ExactSink fixed;
  testing::FixCounter fixes;
  fix_table(source, fixed, fixes);
  EXPECT_EQ(fixes.count, 0u);
  EXPECT_TRUE(testing::as_string(fixed.bytes_) == table) << "the text after the Ctrl-Z was fixed";
}

// A file whose start looks binary is no table: none of its lines is fixed,
// whatever they hold, and the checker says so once.
TEST(FixTable, AFileOfBytesIsNotFixed) {
  std::string table(
      "\x7F"
      "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\n",
      21);
  for (int i = 0; i < 40; ++i) table += "ab cd\n";
  const testing::FixRun run = testing::run_fix(testing::as_bytes(table), Feed{});
  EXPECT_FALSE(run.result.changed);
  EXPECT_TRUE(run.fixed == table) << literal(run.fixed);
  EXPECT_EQ(testing::show(run.fixes), " (none)");
  const testing::CheckRun check = testing::run_check(testing::as_bytes(table), Feed{});
  ASSERT_EQ(check.findings.size(), 1u) << testing::show(check.findings);
  EXPECT_EQ(check.findings.front().kind, FindingKind::binary);
  EXPECT_EQ(testing::first_fix_difference(testing::as_bytes(table), feeds()), "");
}

TEST(FixTable, AReadErrorIsReported) {
  class FailingSource final : public ByteSource {
   public:
    Result read(std::uint8_t* buffer, std::size_t) override {
      if (calls_++ == 0) {
        buffer[0] = 'a';
        buffer[1] = 'b';
        return {2, 0};
      }
      return {0, 5};
    }

   private:
    int calls_ = 0;
  } source;
  testing::ExactSink fixed;
  testing::FixList fixes;
  const FixResult result = fix_table(source, fixed, fixes);
  EXPECT_EQ(result.read_error, 5);
}

// Tables written as the corpus's are, with every kind of slip: case, runs,
// separators, long lines, CR LF, comments; random, seeded.
std::string messy_table(testing::Random& random) {
  static const char* const words[] = {"ab",   "0c",    "AB",    "0x1f",  "0XaB",   "0a1b",
                                      "1234", "0A,",   "AB,CD", "0x0a,", "ab;cd;", "AB\tCD",
                                      "abc",  "ABCDE", "#",     "@0a",   "//",     "0A,,1B",
                                      "G1",   "\t",    "a",     "0x",    "\xC4"};
  std::string text;
  const std::size_t lines = 1 + random.below(12);
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t count = random.one_in(4) ? 20 + random.below(30) : random.below(10);
    for (std::size_t w = 0; w < count; ++w) {
      if (w > 0) text += random.one_in(8) ? "  " : " ";
      text += random.one_in(3) ? pairs(1 + random.below(3), random.one_in(2))
                               : words[random.below(std::size(words))];
    }
    if (random.one_in(10)) text += '\x1A';
    text += random.one_in(4) ? "\r\n" : "\n";
  }
  if (random.one_in(3)) text.pop_back();
  return text;
}

TEST(FixTable, AgreesWithTheCheckerOnMessyTables) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    testing::Random random(seed * 7919);
    const std::string table = messy_table(random);
    const std::string difference = testing::first_fix_difference(testing::as_bytes(table), feeds());
    ASSERT_EQ(difference, "") << "seed " << seed << ", input " << literal(table);
  }
}

// Messy tables with comment lines, trailing comments and address lines,
// some at their own offset: with the unsafe fixes and without, --fix,
// --diff and the fixes shown agree.
TEST(FixTable, AgreesWithTheCheckerOnCommentsAndAddresses) {
  static const char* const comments[] = {"# 0x13 = Revision 1.3", "; 12 34", "// ab",
                                         "# nothing here",        "#",       ";0A"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    testing::Random random(seed * 6151);
    std::string table;
    std::uint64_t pairs_so_far = 0;
    const std::size_t lines = 1 + random.below(10);
    for (std::size_t line = 0; line < lines; ++line) {
      const std::uint64_t pick = random.below(6);
      if (pick == 0) {
        table += comments[random.below(std::size(comments))];
      } else if (pick == 1) {
        char address[32];
        const std::uint64_t at = random.one_in(2) ? pairs_so_far : pairs_so_far + 4;
        // Of 8 digits, which give a byte, or of 4 or in lower case, which
        // give none.
        const auto value = static_cast<unsigned long long>(at);
        switch (random.below(3)) {
          case 0:
            std::snprintf(address, sizeof address, "@%08llX", value);
            break;
          case 1:
            std::snprintf(address, sizeof address, "@%04llX", value);
            break;
          default:
            std::snprintf(address, sizeof address, "@%08llx", value);
        }
        table += address;
      } else {
        const std::size_t count = 1 + random.below(6);
        for (std::size_t w = 0; w < count; ++w) {
          if (w > 0) table += ' ';
          char pair[3];
          std::snprintf(pair, sizeof pair, random.one_in(4) ? "%02x" : "%02X",
                        static_cast<unsigned>(random.below(256)));
          table += pair;
          ++pairs_so_far;
        }
        if (random.one_in(3))
          table += std::string(random.one_in(2) ? "  " : " ") +
                   comments[random.below(std::size(comments))];
        if (random.one_in(8)) table += ' ' + messy_table(random).substr(0, 40);
      }
      table += random.one_in(4) ? "\r\n" : "\n";
    }
    if (random.one_in(3)) table.pop_back();
    for (const bool unsafe : {false, true}) {
      FixOptions options;
      options.unsafe = unsafe;
      ASSERT_EQ(testing::first_fix_difference(testing::as_bytes(table), feeds(), options), "")
          << "seed " << seed << ", unsafe " << unsafe << ", input " << literal(table);
    }
  }
}

// Where an address line's own offset is, past lines of every kind, more of
// them than the fixer gathers before it counts: the checker and the fixer
// count the same bytes, those of the data lines as they stand, and neither
// a comment's nor an address line's.
TEST(FixTable, AnAddressLineAtItsOwnOffsetAfterManyLines) {
  std::string data;     // the data lines, with their trailing comments
  std::string counted;  // the same without them, which gives the bytes counted
  testing::Random random(20270101);
  static const char* const lines[] = {"0a,1b,2C,3D, 0A;\t4E", "AB CD EF 01 23 45 67 89", "ab cd ef",
                                      "0x1f 0X2E ABCDE 7", "0A 1B"};
  for (std::size_t n = 0; n < 16000; ++n) {
    const std::string line = lines[random.below(std::size(lines))];
    const bool commented = random.one_in(5);
    data += line + (commented ? "  # 12 34\n" : "\n");
    counted += line + "\n";
  }
  const std::uint64_t before =
      testing::run_pipeline(testing::as_bytes(counted), Feed{}).bytes.size();
  char at[3][32];
  std::snprintf(at[0], sizeof at[0], "@%08llX\n", static_cast<unsigned long long>(before));
  std::snprintf(at[1], sizeof at[1], "@%08llX\n", static_cast<unsigned long long>(before + 1));
  std::snprintf(at[2], sizeof at[2], "@%08llX\n", static_cast<unsigned long long>(before + 5));
  const std::string table = "# 99\n" + data + at[0] + "CD\n# 34\n" + at[1] + at[2];
  ASSERT_GT(data.size(), std::size_t{256} << 10);
  const FixOptions unsafe{.unsafe = true};
  const testing::FixRun run = testing::run_fix(testing::as_bytes(table), Feed{}, "t.hex",
                                               UnifiedDiff::default_hunks_held, unsafe);
  // The comments and the two addresses at their own offsets go; the third
  // stays.
  const testing::FixRun fixed_data = testing::run_fix(testing::as_bytes(counted), Feed{});
  const std::string want = fixed_data.fixed + "CD\n" + at[2];
  EXPECT_TRUE(run.fixed == want) << "ends " << literal(run.fixed.substr(run.fixed.size() - 40))
                                 << ", not " << literal(want.substr(want.size() - 40));
  const std::vector<Finding> findings =
      testing::run_check(testing::as_bytes(table), Feed{}).findings;
  std::vector<std::uint64_t> addresses;
  for (const Finding& finding : findings) {
    if (finding.kind == FindingKind::address_line) addresses.push_back(finding.bytes_before);
  }
  EXPECT_EQ(addresses, (std::vector<std::uint64_t>{before, before + 1, before + 1}));
  EXPECT_EQ(testing::first_fix_difference(testing::as_bytes(table), feeds(), unsafe), "");
}

// With each word order, and a diff under each name git apply takes: the
// header names the table, and the diff, the fixes shown and --fix agree.
TEST(FixTable, AgreesWithItselfUnderEveryWordOrderAndName) {
  const std::string utf16(
      "\xFF\xFE"
      "a\0b\0 \0"
      "1\0"
      "2\0"
      "3\0"
      "4\0\n\0",
      18);
  const std::string tables[] = {"0a1b 1234 deadbeef\n", "AB CD\n0123456789abcdef\n1a2b3c\n", utf16};
  for (const WordOrder words : {WordOrder::unsplit, WordOrder::little, WordOrder::big}) {
    for (const std::string_view name : testing::diff_names) {
      for (const std::string& table : tables) {
        FixOptions options;
        options.words = words;
        options.unsafe = name.size() % 2 == 0;
        EXPECT_EQ(testing::first_fix_difference(testing::as_bytes(table), feeds(), options, name),
                  "")
            << "words " << static_cast<int>(words) << ", name " << literal(name) << ", table "
            << literal(table);
      }
    }
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      testing::Random random(seed * 104729);
      const std::string table = messy_table(random);
      FixOptions options;
      options.words = words;
      options.unsafe = seed % 2 == 0;
      const std::string_view name = testing::diff_names[seed % std::size(testing::diff_names)];
      ASSERT_EQ(testing::first_fix_difference(testing::as_bytes(table), feeds(), options, name), "")
          << "seed " << seed << ", words " << static_cast<int>(words) << ", input "
          << literal(table);
    }
  }
}

TEST(Utf16AsAscii, TakesUtf16OfAsciiOnly) {
  using testing::as_bytes;
  const std::string le_bom(
      "\xFF\xFE"
      "A\0B\0\r\0\n\0",
      10);
  EXPECT_EQ(utf16_as_ascii(as_bytes(le_bom)), std::optional<std::string>("AB\r\n"));
  const std::string be_bom("\xFE\xFF\0A\0B\0\n", 8);
  EXPECT_EQ(utf16_as_ascii(as_bytes(be_bom)), std::optional<std::string>("AB\n"));
  const std::string le_no_bom(
      "0\0A\0 \0"
      "1\0\n\0",
      10);
  EXPECT_EQ(utf16_as_ascii(as_bytes(le_no_bom)), std::optional<std::string>("0A 1\n"));
  const std::string be_no_bom(
      "\0"
      "0\0A\0\n",
      6);
  EXPECT_EQ(utf16_as_ascii(as_bytes(be_no_bom)), std::optional<std::string>("0A\n"));
  // Not all ASCII, cut short, or not UTF-16 at all.
  EXPECT_FALSE(
      utf16_as_ascii(as_bytes(std::string("\xFF\xFE"
                                          "A\0\xE9\0",
                                          6))));
  EXPECT_FALSE(
      utf16_as_ascii(as_bytes(std::string("\xFF\xFE"
                                          "A\0B",
                                          5))));
  EXPECT_FALSE(utf16_as_ascii(as_bytes("AB CD\n")));
  EXPECT_FALSE(utf16_as_ascii(as_bytes(std::string("A\0B\0\0\0", 6))));
  EXPECT_EQ(utf16_order(as_bytes(std::string("AB\0\n", 4))), Utf16Order::none);
}

}  // namespace
}  // namespace hextab
