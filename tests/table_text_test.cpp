// How a table is read, where every part goes by the same facts: a UTF-16
// table is one for the checker exactly when it is one for the fixer, however
// its first line ends and however it is read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "check_agreement.hpp"
#include "fix_agreement.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/table_fix.hpp"
#include "table/table_text.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::literal;

// `text` (ASCII) in UTF-16 of the given byte order, after its byte order
// mark when `marked`.
std::string utf16_of(std::string_view text, Utf16Order order, bool marked) {
  const bool big = order == Utf16Order::big_endian;
  std::string encoded = marked ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : text) {
    encoded += big ? '\0' : c;
    encoded += big ? c : '\0';
  }
  return encoded;
}

std::string with_crlf(std::string_view text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

struct Utf16Seen {
  bool warned = false;
  std::string warned_order;  // "little-endian" or "big-endian", from the warning
  bool converted = false;
  std::string converted_from;  // "UTF-16LE" or "UTF-16BE", from the fix
  std::string fixed;
};

// The checker and the fixer on `table`, each read in reads of `read_size`.
Utf16Seen check_and_fix(std::string_view table, std::size_t read_size) {
  Utf16Seen seen;
  testing::FindingList findings;
  testing::MemorySource check_source(as_bytes(table), read_size);
  check_table(check_source, findings);
  for (const Finding& finding : findings.findings) {
    if (finding.kind != FindingKind::utf_16) continue;
    seen.warned = true;
    for (const char* order : {"little-endian", "big-endian"}) {
      if (finding.text.find(order) != std::string::npos) seen.warned_order = order;
    }
  }
  testing::MemorySource fix_source(as_bytes(table), read_size);
  testing::MemorySink fixed;
  testing::FixList fixes;
  fix_table(fix_source, fixed, fixes);
  for (const testing::FixRecord& fix : fixes.list) {
    if (fix.kind != FixKind::utf16) continue;
    seen.converted = true;
    seen.converted_from = fix.old_text;
  }
  seen.fixed = testing::as_string(fixed.bytes_);
  return seen;
}

TEST(Utf16, CheckerWarnsExactlyWhereFixerConverts) {
  // Texts whose words need no fix, so that a converted table is the text.
  const char* const texts[] = {
      "A\nAB CD\n",  // a first line of one character
      "AB CD\nEF\n",
      "\nAB\n",  // an empty first line
      "AB",      // no line end at all
  };
  for (const char* text : texts) {
    for (const bool crlf : {false, true}) {
      const std::string ascii = crlf ? with_crlf(text) : std::string(text);
      for (const Utf16Order order : {Utf16Order::little_endian, Utf16Order::big_endian}) {
        for (const bool marked : {false, true}) {
          const std::string table = utf16_of(ascii, order, marked);
          for (const std::size_t read_size : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
            const Utf16Seen seen = check_and_fix(table, read_size);
            const std::string what = literal(table) + " in reads of " + std::to_string(read_size);
            EXPECT_TRUE(seen.warned) << what;
            EXPECT_TRUE(seen.converted) << what;
            const bool big = order == Utf16Order::big_endian;
            EXPECT_EQ(seen.warned_order, big ? "big-endian" : "little-endian") << what;
            EXPECT_EQ(seen.converted_from, big ? "UTF-16BE" : "UTF-16LE") << what;
            EXPECT_EQ(literal(seen.fixed), literal(ascii)) << what;
          }
        }
      }
    }
  }
}

TEST(Utf16, NeitherWarnsNorConvertsWhatIsNotUtf16) {
  const std::string tables[] = {
      std::string("A\0\nAB\n", 6),  // a NUL after the first character only
      std::string("AB\0\n", 4),
      std::string("A\0", 2),  // too short to tell
      "AB CD\n",
      std::string("\0\0\0\0", 4),
      std::string("\xFF\xFF"
                  "A\0B\0",
                  6),
  };
  for (const std::string& table : tables) {
    const Utf16Seen seen = check_and_fix(table, SIZE_MAX);
    EXPECT_FALSE(seen.warned) << literal(table);
    EXPECT_FALSE(seen.converted) << literal(table);
  }
}

// A table that begins as UTF-16 but is not UTF-16 of ASCII throughout is
// warned of as UTF-16, with no finding of its words, and the fixer keeps it
// whole: no word of it is fixed either, so that the fixes shown are the
// fixes made.
TEST(Utf16, WhatCannotBecomeAsciiIsWarnedAndKept) {
  const std::string tables[] = {
      std::string("A\0\n\0\xE9\0\n\0", 8),  // beyond ASCII
      std::string("A\0\n\0\n"
                  "ab 0x1f\n",
                  13),  // UTF-16 only at the start, then words to fix
      std::string("\n\0"
                  "0\0b\0\n"
                  "cd\n",
                  10),  // the same after an empty first line
      std::string("\xFF\xFE"
                  "A\0\n\0\n"
                  "ab\n",
                  10),
  };
  for (const std::string& table : tables) {
    for (const std::size_t read_size : {std::size_t{1}, SIZE_MAX}) {
      const Utf16Seen seen = check_and_fix(table, read_size);
      EXPECT_TRUE(seen.warned) << literal(table);
      EXPECT_FALSE(seen.converted) << literal(table);
      EXPECT_EQ(literal(seen.fixed), literal(table)) << read_size;
    }
  }
}

TEST(Utf16Detector, DecidesWithinTheFirstLine) {
  struct Case {
    const char* what;
    std::string start;
    bool decided;  // before the end
    Utf16Order order;
  };
  const Case cases[] = {
      {"a byte order mark decides at once", "\xFF\xFE", true, Utf16Order::little_endian},
      {"so does a big-endian one", "\xFE\xFF", true, Utf16Order::big_endian},
      {"the byte after the first line feed decides", std::string("A\0\n\0", 4), true,
       Utf16Order::little_endian},
      {"bytes that are not NUL side by side decide", "AB", true, Utf16Order::none},
      {"before the line feed nothing is decided", std::string("\0A\0B", 4), false,
       Utf16Order::big_endian},
      {"a window of NULs decides", std::string(Utf16Detector::window, '\0'), true,
       Utf16Order::none},
  };
  for (const Case& c : cases) {
    Utf16Detector detector;
    for (const char byte : c.start) detector.take(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(detector.decided(), c.decided) << c.what;
    EXPECT_EQ(utf16_order(as_bytes(c.start)), c.order) << c.what;
  }
}

TEST(StoredLineEnd, IsCrLfOrLfOrNone) {
  struct Case {
    std::string_view stored;
    std::size_t size;
  };
  const Case cases[] = {
      {"AB\r\n", 2}, {"AB\n", 1}, {"\n", 1}, {"\r\n", 2},    {"AB\r", 0},
      {"AB", 0},     {"", 0},     {"\r", 0}, {"A\r\r\n", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stored_line_end_size(c.stored), c.size) << literal(c.stored);
}

}  // namespace
}  // namespace hextab
