// The checker on small tables: each kind of finding, where it is, what it
// says, and the byte count beside it. Every case is also fed in blocks of
// several sizes, so that clean chunks and the byte-by-byte pass meet at
// every boundary, and the findings must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check_agreement.hpp"
#include "table/check/chunk_classes.hpp"
#include "table/check/finding_codes.hpp"
#include "table/read/scanner/scanner_internal.hpp"

namespace hextab {
namespace {

using testing::Feed;
using testing::literal;

struct Expected {
  FindingKind kind;
  std::uint64_t line;
  std::uint64_t column;
  const char* code;
  const char* says;  // a part of the message
};

struct Case {
  const char* what;
  std::string table;
  std::uint64_t bytes;
  std::vector<Expected> findings;
};

std::string spaces(std::size_t count) {
  return std::string(count, ' ');
}

// Clean pairs, 32 to a line: enough for several 64-byte chunks.
std::string clean_lines(std::size_t lines) {
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    for (int pair = 0; pair < 32; ++pair) {
      text += "0123456789ABCDEF"[(line + static_cast<std::size_t>(pair)) % 16];
      text += "FEDCBA9876543210"[pair % 16];
      text += pair == 31 ? '\n' : ' ';
    }
  }
  return text;
}

constexpr auto word = FindingKind::word;
constexpr auto comment = FindingKind::comment_line;
constexpr auto address = FindingKind::address_line;
constexpr auto trailing = FindingKind::trailing_comment;
constexpr auto long_line = FindingKind::long_line;
constexpr auto no_line_feed = FindingKind::no_final_line_feed;
constexpr auto after_ctrl_z = FindingKind::after_ctrl_z;
constexpr auto bom = FindingKind::utf_8_bom;
constexpr auto utf_16 = FindingKind::utf_16;
constexpr auto no_table = FindingKind::no_table;

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Clean tables.
      {"clean pairs and 0x pairs", "AB CD\n0xEF 0X01  02\n\n", 5, {}},
      {"clean lines, several chunks", clean_lines(20), 640, {}},
      {"CR LF line ends", "AB CD\r\nEF\r\n", 3, {}},
      {"a comment line that gives nothing", "# Hynix H5ANAG6NCMR-XNC\nAB\n", 1, {}},
      {"an address line that gives nothing",
       "@8000000\nAB\n",
       1,
       {{address, 1, 1, "address-line", "address line gives no byte"}}},
      {"only separators after a Ctrl-Z", "AB\n\x1A\r\n \n", 1, {}},
      {"a line of 98 characters", spaces(96) + "AB\n", 1, {}},
      {"a last line without a line feed, nothing waiting", "AB CD ", 2, {}},

      // Words on data lines.
      {"lower case",
       "0b 1C\n",
       1,
       {{word, 1, 1, "lower-case", "'0b' gives no byte: lower case is not a digit"}}},
      {"lower case after 0x",
       "0xab\n",
       0,
       {{word, 1, 1, "lower-case", "lower case is not a digit"}}},
      {"a tab",
       "AB\tCD\n",
       1,
       {{word, 1, 1, "tab", "'AB\\tCD' gives only CD: a tab is not a separator"}}},
      {"commas", "AB,CD,\n", 0, {{word, 1, 1, "comma", "'AB,CD,' gives no byte: a comma is not"}}},
      {"bytes above 0x7F",
       "AB\xC4\xE3 CD\n",
       1,
       {{word, 1, 1, "non-ascii",
         "'AB\\xC4\\xE3' gives no byte: a byte above 0x7F is not a separator"}}},
      {"a single digit",
       "12 A 34\n",
       2,
       {{word, 1, 4, "single-digit", "'A' gives no byte: a single digit"}}},
      {"runs of 3, 4 and 5 digits",
       "ABC ABCD ABCDE\n",
       1,
       {{word, 1, 1, "digit-run", "'ABC' gives no byte: in a run of 3 digits a third digit drops"},
        {word, 1, 5, "digit-run", "in a run of 4 digits"},
        {word, 1, 10, "digit-run",
         "'ABCDE' gives only DE: in a run of 5 digits only the last two"}}},
      {"a letter that is no digit",
       "G1 AB\n",
       1,
       {{word, 1, 1, "other-byte", "'G' is neither a hex digit"}}},
      // The byte that ends a single digit inside a word is what keeps it from
      // a pair, and a repeated prefix is named as such.
      {"a comma between single digits",
       "A,B\n",
       0,
       {{word, 1, 1, "comma", "'A,B' gives no byte: a comma is not a separator"}}},
      {"a tab after a single digit",
       "1\tAB\n",
       1,
       {{word, 1, 1, "tab", "gives only AB: a tab is not"}}},
      {"0x written twice",
       "0x0xAB 0X0x\n",
       1,
       {{word, 1, 1, "double-0x",
         "'0x0xAB' gives only AB: 0x is written twice, and only the first is a prefix"},
        {word, 1, 8, "double-0x", "'0X0x' gives no byte: 0x is written twice"}}},
      {"0x with nothing after it", "0x AB\n", 1, {{word, 1, 1, "bare-0x", "no pair follows 0x"}}},
      {"a control byte", "AB\x01 CD\n", 1, {{word, 1, 1, "other-byte", "byte 0x01 is neither"}}},
      {"a long word is quoted in part",
       "ABCDEFGHIJKLMNOPQRSTU\n",
       0,
       {{word, 1, 1, "digit-run", "'ABCDEFGHIJKLMNOP...' gives no byte"}}},
      {"columns count the CR of CR LF lines",
       "AB CD\r\nEF ab\r\n",
       3,
       {{word, 2, 4, "lower-case", "'ab'"}}},
      {"columns count a lone CR", "AB\rab CD\n", 2, {{word, 1, 4, "lower-case", "'ab'"}}},
      {"a word between clean chunks",
       clean_lines(2) + "AB 0c\n" + clean_lines(2),
       129,
       {{word, 3, 4, "lower-case", "'0c'"}}},

      // NULs.
      {"a NUL drops the rest of the line read",
       std::string("AB\0CD EF\nAB\n", 12),
       1,
       {{word, 1, 1, "nul", "'AB\\x00CD' gives no byte: a NUL drops the rest of the line read"},
        {word, 1, 7, "after-nul", "'EF' gives no byte: the NUL at column 3 drops the rest"}}},

      // The 99-character cut.
      {"a pair cut at the 99th character",
       spaces(97) + "AB \n",
       0,
       {{word, 1, 98, "cut-at-99",
         "'AB' gives no byte: it is cut after the 99th character of its line"},
        {long_line, 1, 99, "long-line", "longer than 98 characters"}}},
      {"a pair across the 198th character",
       spaces(196) + "ABCD\n",
       1,
       {{long_line, 1, 99, "long-line", "longer than 98"},
        {word, 1, 197, "cut-at-99", "'ABCD' gives only CD: it is cut after the 198th character"}}},
      // A word that gives exactly its own byte is clean, wherever the cut falls.
      {"the cut between 0x and its pair",
       spaces(97) + "0x1F\n",
       1,
       {{long_line, 1, 99, "long-line", "hextab reads it in pieces of 99"}}},
      {"the cut inside 0x",
       spaces(98) + "0X1F\n",
       1,
       {{long_line, 1, 99, "long-line", "longer than 98"}}},
      {"the cut between a NUL's dropped rest and 0x and its pair",
       std::string("\0", 1) + spaces(97) + "0x1F\n",
       1,
       {{word, 1, 1, "nul", "'\\x00' gives no byte"},
        {long_line, 1, 99, "long-line", "longer than 98"}}},
      {"the cut right after 0x and its pair",
       spaces(95) + "0x1F \n",
       0,
       {{word, 1, 96, "cut-at-99", "'0x1F' gives no byte: it is cut after the 99th character"},
        {long_line, 1, 99, "long-line", "longer than 98"}}},
      {"a long line without a cut word",
       spaces(150) + "AB\n",
       1,
       {{long_line, 1, 99, "long-line", "hextab reads it in pieces of 99"}}},

      // Comment and address lines, judged whole.
      {"a comment whose words give bytes",
       "#    0x13 = Revision 1.3\n",
       1,
       {{comment, 1, 6, "comment-line",
         "comment line gives 1 byte, 13, from '0x13': hextab has no comments"}}},
      {"comment marks ; and //, after spaces",
       "  ; AB CD\n// EF\n",
       3,
       {{comment, 1, 5, "comment-line", "comment line gives 2 bytes, AB CD, the first from 'AB'"},
        {comment, 2, 4, "comment-line", "gives 1 byte, EF"}}},
      {"an address line",
       "@ 12 =\n",
       1,
       {{address, 1, 3, "address-line", "address line gives 1 byte, 12, from '12'"}}},
      {"an address line",
       "@80000000\n00 11\n",
       3,
       {{address, 1, 1, "address-line",
         "address line gives 1 byte, 00, from '@80000000': hextab has no addresses"}}},
      // An address line that gives no byte has its finding too, at its
      // first word: the bytes after it are not where its writer meant.
      {"address lines that give no byte",
       "@1000\n0A 1B\n@0000e9f0\n  @ 1000 // x\n@zz\n@\n",
       2,
       {{address, 1, 1, "address-line", "address line gives no byte: hextab has no addresses"},
        {address, 3, 1, "address-line", "address line gives no byte"},
        {address, 4, 3, "address-line", "address line gives no byte"},
        {address, 5, 1, "address-line", "address line gives no byte"},
        {address, 6, 1, "address-line", "address line gives no byte"}}},
      {"a long address line that gives no byte: its finding, then the note",
       "@1000" + spaces(150) + "zz\n" + spaces(100) + "@12345 @7\n",
       1,
       {{address, 1, 1, "address-line", "address line gives no byte"},
        {long_line, 1, 99, "long-line", "longer than 98"},
        {long_line, 2, 99, "long-line", "longer than 98"},
        {address, 2, 101, "address-line", "address line gives 1 byte, 45, from '@12345'"}}},
      {"a long address line that gives no byte before the cut: the note, then its finding",
       spaces(120) + "@1000\n",
       0,
       {{long_line, 1, 99, "long-line", "longer than 98"},
        {address, 1, 121, "address-line", "address line gives no byte"}}},
      {"a single slash begins a data line",
       "/ AB\n/x CD\n",
       2,
       {{word, 1, 1, "other-byte", "'/' gives no byte"},
        {word, 2, 1, "other-byte", "'/x' gives no byte"}}},
      // A trailing comment: a later word that begins with '#', ';' or "//",
      // to the line's end, one finding at its start; the words before it
      // are judged as ever.
      {"a trailing comment of //",
       "0A 1B  // magic version 1.2\n",
       2,
       {{trailing, 1, 8, "trailing-comment",
         "trailing comment: hextab has no comments, and its words give no byte"}}},
      {"a trailing comment of # that gives bytes, after lower case",
       "0a 1b # 12 34 0x56\n",
       3,
       {{word, 1, 1, "lower-case", "'0a' gives no byte"},
        {word, 1, 4, "lower-case", "'1b' gives no byte"},
        {trailing, 1, 7, "trailing-comment",
         "trailing comment gives 3 bytes, 12 34 56, the first from '12': hextab has no "
         "comments"}}},
      {"a trailing comment of a ; alone",
       "0A 1B ;\r\n",
       2,
       {{trailing, 1, 7, "trailing-comment", "its words give no byte"}}},
      {"a ; that begins a word after a space begins a comment",
       "0A ;1B\n",
       2,
       {{trailing, 1, 4, "trailing-comment", "gives 1 byte, 1B, from ';1B'"}}},
      {"a ; or // inside a word begins none",
       "0A; 1B// x\n",
       0,
       {{word, 1, 1, "other-byte", "'0A;' gives no byte: ';' is neither"},
        {word, 1, 5, "other-byte", "'1B//' gives no byte"},
        {word, 1, 10, "other-byte", "'x' gives no byte"}}},
      {"a single slash after a pair begins no comment",
       "0A /x 1B\n",
       2,
       {{word, 1, 4, "other-byte", "'/x' gives no byte"}}},
      {"a trailing comment on a long line, before the cut",
       "AB // " + spaces(100) + "CD\n",
       2,
       {{trailing, 1, 4, "trailing-comment", "gives 1 byte, CD, from 'CD'"},
        {long_line, 1, 99, "long-line", "longer than 98"}}},
      {"a trailing comment on a long line, after the cut",
       "AB" + spaces(100) + "# CD\n",
       2,
       {{long_line, 1, 99, "long-line", "longer than 98"},
        {trailing, 1, 103, "trailing-comment", "gives 1 byte, CD"}}},
      // A long line's note keeps the order of the text with the warning at
      // the first word that gives a byte.
      {"a long comment line giving a byte after the 99th character",
       "# " + spaces(100) + "AB\n",
       1,
       {{long_line, 1, 99, "long-line", "longer than 98"},
        {comment, 1, 103, "comment-line", "gives 1 byte, AB"}}},
      {"a long comment line giving a byte before the 99th character",
       "# AB" + spaces(100) + "CD\n",
       2,
       {{comment, 1, 3, "comment-line", "gives 2 bytes, AB CD, the first from 'AB'"},
        {long_line, 1, 99, "long-line", "longer than 98"}}},
      {"a long comment line giving a byte across the 99th character",
       "#" + spaces(96) + "0x12 CD\n",
       2,
       {{comment, 1, 98, "comment-line", "gives 2 bytes, 12 CD, the first from '0x12'"},
        {long_line, 1, 99, "long-line", "longer than 98"}}},

      // A UTF-8 byte order mark: the same bytes as without it, and columns
      // on its line from after it.
      {"a byte order mark before clean pairs",
       "\xEF\xBB\xBF"
       "AB CD\n",
       2,
       {{bom, 1, 1, "utf-8-bom", "begins with a UTF-8 byte order mark"}}},
      {"a byte order mark: columns from after it",
       "\xEF\xBB\xBF"
       "23 11 0c\n0d\n",
       2,
       {{bom, 1, 1, "utf-8-bom", "hextab gives the same bytes as without it"},
        {word, 1, 7, "lower-case", "'0c' gives no byte"},
        {word, 2, 1, "lower-case", "'0d'"}}},
      {"a byte order mark before a comment",
       "\xEF\xBB\xBF# 0x13\n",
       1,
       {{bom, 1, 1, "utf-8-bom", "byte order mark"},
        {comment, 1, 3, "comment-line", "from '0x13'"}}},
      {"a byte order mark counted in the first piece",
       "\xEF\xBB\xBF" + spaces(94) + "AB \n" + spaces(97) + "CD \n",
       0,
       {{bom, 1, 1, "utf-8-bom", "byte order mark"},
        {word, 1, 95, "cut-at-99",
         "it is cut after the 96th character of its line (lines are read in pieces of 99 bytes, "
         "the byte order mark counted)"},
        {long_line, 1, 96, "long-line", "longer than 95 characters"},
        {word, 2, 98, "cut-at-99", "cut after the 99th character of its line (lines are"},
        {long_line, 2, 99, "long-line", "longer than 98 characters"}}},
      {"a byte order mark cut short",
       "\xEF\xBB"
       "AB\n",
       1,
       {{word, 1, 1, "non-ascii", "'\\xEF\\xBBAB' gives only AB"}}},
      {"a byte order mark after the start",
       "AB \xEF\xBB\xBF\n",
       1,
       {{word, 1, 4, "non-ascii", "a byte above 0x7F"}}},

      // UTF-16: one warning for the whole table, the byte count hextab's.
      {"UTF-16 little-endian with its byte order mark",
       std::string("\xFF\xFE"
                   "A\0B\0 \0C\0D\0\r\0\n\0",
                   16),
       0,
       {{utf_16, 1, 1, "utf-16", "the table is UTF-16 (little-endian) text"}}},
      {"UTF-16 little-endian without one",
       std::string("A\0B\0\n\0C\0D\0\n\0", 12),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (little-endian)"}}},
      {"UTF-16 big-endian with its byte order mark",
       std::string("\xFE\xFF\0A\0B\0\n", 8),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (big-endian)"}}},
      {"UTF-16 big-endian without one",
       std::string("\0A\0B\0 \0C\0D\0\r\0\n\0E\0F", 18),
       0,
       {{utf_16, 1, 1, "utf-16",
         "save it as UTF-8 or ASCII (PowerShell 5.1's > writes UTF-16: use Out-File -Encoding "
         "ascii)"}}},
      {"an empty first line in UTF-16",
       std::string("\r\0\n\0A\0B\0\n\0", 10),
       0,
       {{utf_16, 1, 1, "utf-16", "little-endian"}}},
      {"UTF-16 whose characters spell a pair",
       std::string("\xFF\xFE"
                   "AA \0\n\0",
                   8),
       1,
       {{utf_16, 1, 1, "utf-16", "UTF-16"}}},
      {"a NUL after the first character is no UTF-16",
       std::string("A\0\nAB\n", 6),
       1,
       {{word, 1, 1, "nul", "a NUL drops the rest"}}},
      // UTF-16 is told from the bytes as stored, where UTF-16 writes CR LF as
      // 0D 00 0A 00: a CR LF of bytes is never half of UTF-16's line end.
      {"CR LF, a NUL and a byte are no UTF-16",
       std::string("\r\n\0\x0E", 4),
       0,
       {{word, 2, 1, "nul", "a NUL drops the rest"}}},
      {"CR LF, a NUL and a letter are no UTF-16",
       std::string("\r\n\0A", 4),
       0,
       {{word, 2, 1, "nul", "a NUL drops the rest"}}},
      {"a NUL, CR LF and a NUL are no UTF-16",
       std::string("\0\r\n\0A", 5),
       0,
       {{word, 1, 1, "nul", "a NUL drops the rest"}, {word, 2, 1, "nul", "a NUL drops the rest"}}},
      // A Ctrl-Z in UTF-16 is one byte of a character, and the text it ends
      // is no way to tell the encoding.
      {"UTF-16 little-endian that begins with a Ctrl-Z",
       std::string("\x1A\0\r\0\n\0A\0B\0\n\0", 12),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (little-endian)"}}},
      {"UTF-16 big-endian that begins with a Ctrl-Z",
       std::string("\0\x1A\0\r\0\n\0A\0B\0\n", 12),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (big-endian)"}}},
      {"UTF-16 little-endian with a mark, then a Ctrl-Z",
       std::string("\xFF\xFE\x1A\0\r\0\n\0", 8),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (little-endian)"}}},
      {"UTF-16 big-endian with a mark, CR LF first",
       std::string("\xFE\xFF\0\r\0\n\0A", 8),
       0,
       {{utf_16, 1, 1, "utf-16", "UTF-16 (big-endian)"}}},

      // A file that is no table: one warning, at its first line that is not
      // table text, in place of the findings of its words; the byte count
      // hextab's.
      {"a C header with a byte array",
       "/* hdr */\n#include <stdint.h>\nconst uint8_t h[] = {\n" +
           std::string("  0x44, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,\n") + "};\n",
       0,
       {{no_table, 1, 1, "no-table",
         "line 1 is C code (a /* */ comment), so this is no table: its words are not checked "
         "one by one, and --fix leaves it as it is"}}},
      {"code on a later line",
       "\xEF\xBB\xBF"
       "AB 0c\n  zz CD\n#include <x.h>\nEF\x1A junk",
       3,
       {{no_table, 2, 3, "no-table",
         "line 3 is C code (a preprocessor line), so this is no table (this line is the first "
         "that is not table text)"}}},
      {"a note",
       "# Notes\n\nThe mask is ff, then ab cd.\nSee de ad be ef.\n",
       0,
       {{no_table, 3, 1, "no-table",
         "most lines are not table text, so this is no table (this line is the first such)"}}},
      {"a note after clean chunks",
       clean_lines(2) + "The mask is ff, then ab cd.\n" + std::string(100, 'x') +
           " and more\nsee there\nSee de ad be ef.\nAB CD\n",
       66,
       {{no_table, 3, 1, "no-table", "most lines are not table text"}}},

      // The end of the table.
      {"a last line without a line feed",
       "12\nAB CD",
       3,
       {{no_line_feed, 2, 6, "no-final-line-feed",
         "the last line has no line feed: hextab still gives its last "
         "byte, CD"}}},
      {"text after a Ctrl-Z",
       "AB\n\x1A junk\n",
       1,
       {{after_ctrl_z, 2, 1, "after-ctrl-z", "a Ctrl-Z ends the table here"}}},
      {"a Ctrl-Z right after a pair",
       "AB CD\x1Ax",
       2,
       {{no_line_feed, 1, 6, "no-final-line-feed", "gives its last byte, CD"},
        {after_ctrl_z, 1, 6, "after-ctrl-z", "Ctrl-Z"}}},
  };
  return all;
}

std::vector<Feed> feeds() {
  return {Feed{}, {1, 0, 0}, {7, 0, 0}, {64, 0, 0}, {65, 0, 0}, {130, 0, 0}, {4096, 1 + 13, 99}};
}

TEST(CheckTable, FindsEachKindWhereItIs) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.what) + ": " + literal(c.table));
    const auto file = testing::as_bytes(c.table);
    const testing::CheckRun run = testing::run_check(file, Feed{});
    EXPECT_EQ(run.result.bytes, c.bytes);
    EXPECT_EQ(run.result.bytes, testing::convert_memory(file).bytes.size());
    ASSERT_EQ(run.findings.size(), c.findings.size()) << testing::show(run.findings);
    std::uint64_t warnings = 0;
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const Expected& want = c.findings[i];
      const Finding& got = run.findings[i];
      EXPECT_EQ(name_of(got.kind), std::string(name_of(want.kind))) << testing::show(got);
      EXPECT_EQ(got.line, want.line) << testing::show(got);
      EXPECT_EQ(got.column, want.column) << testing::show(got);
      EXPECT_STREQ(got.code, want.code) << testing::show(got);
      const FindingCode* listed = finding_code_named(got.code);
      ASSERT_NE(listed, nullptr) << "a code that finding_codes() leaves out: " << got.code;
      EXPECT_EQ(listed->severity, severity_of(got.kind)) << testing::show(got);
      EXPECT_NE(got.text.find(want.says), std::string::npos)
          << testing::show(got) << "\n  should say: " << want.says;
      warnings += severity_of(want.kind) == Severity::warning;
    }
    EXPECT_EQ(run.result.warnings, warnings);
    EXPECT_EQ(run.result.notes, c.findings.size() - warnings);
    const std::vector<Feed> all_feeds = feeds();
    EXPECT_EQ(testing::first_check_difference(file, all_feeds), "");
  }
}

// The list that --select, --ignore and the SARIF rules read holds no code
// that no finding has: each is found by one of the cases above (but the
// byte count's, which the program adds, and the limit's, which TheLimit
// finds).
TEST(CheckTable, EveryListedCodeIsFound) {
  for (const FindingCode& listed : finding_codes()) {
    const std::string_view code = listed.code;
    // (A binary start's, which ABinaryStartIsOneWarning finds.)
    if (code == "expect-bytes" || code == "too-long" || code == "binary") continue;
    bool found = false;
    for (const Case& c : cases()) {
      for (const Expected& want : c.findings) found = found || want.code == code;
    }
    EXPECT_TRUE(found) << "no case finds " << listed.code;
  }
}

// Each code says, in sentences, what hextab makes of such text and how to
// mend it, under a name of its own in Pascal case (the SARIF rule's).
TEST(CheckTable, EveryListedCodeIsDescribed) {
  std::vector<std::string_view> names;
  for (const FindingCode& listed : finding_codes()) {
    ASSERT_NE(listed.summary, nullptr) << listed.code;
    for (const char* said : {listed.description, listed.help}) {
      ASSERT_NE(said, nullptr) << listed.code;
      EXPECT_TRUE(std::string_view(said).ends_with('.')) << listed.code << ": " << said;
    }
    ASSERT_NE(listed.name, nullptr) << listed.code;
    const std::string_view name = listed.name;
    EXPECT_TRUE(!name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
                name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                       "0123456789") == std::string_view::npos)
        << listed.code << ": " << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name << " twice";
    names.push_back(name);
  }
}

// A file of bytes named as the table (TABLE and OUT swapped): one warning at
// 1:1 in place of the findings of its words, decided from its start alone,
// however it is fed; text with a few NULs or control bytes, and UTF-16, keep
// their findings.
std::string image(std::size_t size, std::size_t from = 0) {
  std::string bytes;
  for (std::size_t i = from; i < from + size; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
  return bytes;
}

TEST(CheckTable, ABinaryStartIsOneWarning) {
  struct BinaryCase {
    const char* what;
    std::string table;
    bool binary;
  };
  const std::string elf_header(
      "\x7F"
      "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0",
      20);
  const BinaryCase cases[] = {
      {"an image", elf_header + image(3000), true},
      {"an image longer than what decides", elf_header + image(20000), true},
      {"an image with a Ctrl-Z in its first bytes", elf_header + "\x1A" + image(3000), true},
      {"an image with a Ctrl-Z first", "\x1A" + image(3000), true},
      {"a short image", elf_header, true},
      {"control bytes only after what decides", clean_lines(200) + image(3000), false},
      {"a table with seven NULs", std::string(7, '\0') + "AB\n", false},
      {"a table with a NUL in every line",
       [] {
         std::string text;
         for (int i = 0; i < 100; ++i) text += std::string("AB CD\0 EF 01 23 45 67 89\n");
         return text;
       }(),
       false},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "A\0B\0\n\0",
                   8) +
           image(100),
       false},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = testing::as_bytes(c.table);
    const testing::CheckRun run = testing::run_check(file, Feed{});
    EXPECT_EQ(run.result.bytes, testing::convert_memory(file).bytes.size());
    const bool binary = !run.findings.empty() && run.findings.front().kind == FindingKind::binary;
    EXPECT_EQ(binary, c.binary) << testing::show(run.findings);
    if (binary) {
      EXPECT_EQ(run.findings.size(), 1u) << testing::show(run.findings);
      EXPECT_EQ(run.findings.front().line, 1u);
      EXPECT_EQ(run.findings.front().column, 1u);
      EXPECT_STREQ(run.findings.front().code, "binary");
      EXPECT_NE(run.findings.front().text.find("are TABLE and OUT swapped?"), std::string::npos);
    }
    EXPECT_EQ(testing::first_check_difference(file, feeds()), "");
  }
}

// Each finding comes with its line as stored, from the one read of the
// table: line ends as they were (a CR that the reader drops before a line
// feed included), the byte order mark, what follows a Ctrl-Z, however the
// reads fall and on the second thread too; and a UTF-16 table whole.
TEST(CheckTable, EachFindingComesWithItsLineAsStored) {
  const std::string past_the_bound(longest_handed_line + 1, 'A');
  const std::string utf_16_table = std::string("A\0B\0 \0C\0D\0\r\0\n\0", 14);
  struct Handed {
    const char* what;
    std::string table;
    std::vector<std::string> lines;  // of the findings, in order
  };
  const std::string cut = ("ab " + past_the_bound).substr(0, longest_handed_line);
  const std::vector<Handed> cases = {
      {"CR LF, a lone CR, CR CR LF",
       "ab\r\nAB\rcd\nEF ef\r\r\n",
       {"ab\r\n", "AB\rcd\n", "EF ef\r\r\n"}},
      {"the byte order mark stays in the first line",
       "\xEF\xBB\xBF"
       "AB 0g\r\nCD\n",
       {"\xEF\xBB\xBF"
        "AB 0g\r\n",
        "\xEF\xBB\xBF"
        "AB 0g\r\n"}},
      {"a last line without a line feed", "AB\nCD zz", {"CD zz"}},
      {"the line of a Ctrl-Z goes on after it",
       "zz AB\x1A junk\r\nmore\n",
       {"zz AB\x1A junk\r\n", "zz AB\x1A junk\r\n", "zz AB\x1A junk\r\n"}},
      {"a Ctrl-Z that begins a line", "AB\n\x1Ajunk", {"\x1Ajunk"}},
      {"a line longer than is held comes cut",
       "ab " + past_the_bound + "\nzz\n",
       {cut, cut, cut, "zz\n"}},
      {"a UTF-16 table", utf_16_table, {utf_16_table.substr(0, 13)}},
  };
  for (const Handed& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = testing::as_bytes(c.table);
    const testing::CheckRun run = testing::run_check(file, Feed{});
    std::vector<std::string> lines;
    for (const testing::HandedWith& handed : run.handed) lines.push_back(handed.line);
    EXPECT_EQ(lines, c.lines) << testing::show(run.findings);
    // Reads of a byte each take long on a mebibyte.
    const std::vector<Feed> chosen =
        file.size() < 4096 ? feeds() : std::vector<Feed>{Feed{}, {4096, 0, 0}, {65536, 999, 5}};
    EXPECT_EQ(testing::first_check_difference(file, chosen), "");
  }
  const auto file = testing::as_bytes(utf_16_table);
  const testing::CheckRun run = testing::run_check(file, Feed{});
  ASSERT_EQ(run.handed.size(), 1u);
  EXPECT_EQ(std::string(run.handed[0].table.begin(), run.handed[0].table.end()), utf_16_table)
      << "a UTF-16 table comes whole";
}

// Messages are plain ASCII whatever the table holds, so any terminal and any
// JSON encoder takes them as they are. (A word that begins with '#' or ';'
// begins a comment to the line's end: those come last.)
TEST(CheckTable, MessagesArePlainAscii) {
  std::string table;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != ' ' && byte != '\r' && byte != '\n' && byte != 0x1A && byte != '#' && byte != ';') {
      table += static_cast<char>(byte);
      table += "A ";
    }
  }
  table += ";A #A";
  testing::FindingList list;
  testing::MemorySource source(testing::as_bytes(table));
  const CheckResult result = check_table(source, list);
  EXPECT_GT(result.warnings, 200u);
  for (const Finding& finding : list.findings) {
    for (const char c : finding.text) {
      ASSERT_TRUE(c >= 0x20 && c < 0x7F) << testing::show(finding);
    }
  }
}

// Tables at the line-read limit. A table that goes past it gives no byte,
// with one warning where the read that hextab never makes would begin; the
// findings before it stay.
TEST(CheckTable, TheLimit) {
  const auto lines = [](std::size_t count) {
    std::string text;
    text.reserve(3 * count + 8);
    for (std::size_t i = 0; i < count; ++i) text += "AB\n";
    return text;
  };
  {
    const std::string table = lines(max_line_reads - 1);
    const testing::CheckRun run = testing::run_check(testing::as_bytes(table), Feed{});
    EXPECT_FALSE(run.result.too_long);
    EXPECT_EQ(run.result.bytes, max_line_reads - 1);
    EXPECT_EQ(run.findings.size(), 0u) << testing::show(run.findings);
  }
  for (const std::size_t block : {TextReader::default_block_size, std::size_t{4096}}) {
    const std::string table = "ab\n" + lines(max_line_reads - 1) + "CD\n";
    const testing::CheckRun run = testing::run_check(testing::as_bytes(table), {block, 0, 0});
    EXPECT_TRUE(run.result.too_long);
    EXPECT_EQ(run.result.bytes, 0u);
    ASSERT_EQ(run.findings.size(), 2u) << testing::show(run.findings);
    EXPECT_EQ(run.findings[0].line, 1u);
    EXPECT_EQ(run.findings[1].kind, FindingKind::too_long);
    EXPECT_EQ(finding_code_named(run.findings[1].code), finding_code_named("too-long"));
    ASSERT_NE(finding_code_named("too-long"), nullptr);
    EXPECT_EQ(run.findings[1].line, max_line_reads + 1);
    EXPECT_EQ(run.findings[1].column, 1u);
    EXPECT_EQ(run.handed[0].line, "ab\n");
    EXPECT_EQ(run.handed[1].line, "CD\n") << "the line where the limit falls";
    EXPECT_NE(run.findings[1].text.find("past 2,000,000 line reads"), std::string::npos);
  }
  {
    // The last piece of 99 characters needs one read more than the limit.
    const std::string table = lines(max_line_reads - 1) + spaces(97) + "CD";
    const testing::CheckRun run = testing::run_check(testing::as_bytes(table), Feed{});
    EXPECT_TRUE(run.result.too_long);
    ASSERT_EQ(run.findings.size(), 1u) << testing::show(run.findings);
    EXPECT_EQ(run.findings[0].kind, FindingKind::too_long);
    EXPECT_EQ(run.findings[0].line, max_line_reads);
    EXPECT_EQ(run.findings[0].column, 100u);
  }
}

// The clean-chunk pass classifies through the scanner's vector paths, which
// work in chunks of 32 characters on a 32-bit target: every one this
// processor runs must give the masks that byte-by-byte classes give.
TEST(CheckTable, ChunkClassifiersAgree) {
  std::vector<std::pair<const char*, check::ChunkClassifier>> classifiers;
#if HEXTAB_VECTOR_PATHS
  if (__builtin_cpu_supports("sse2")) classifiers.emplace_back("sse2", check::classify_sse2);
  if (__builtin_cpu_supports("avx2")) classifiers.emplace_back("avx2", check::classify_avx2);
  ASSERT_FALSE(classifiers.empty()) << "the processor runs no vector path";
#endif
  // Every byte value, and chunks of the bytes whose classes meet or border.
  std::vector<std::uint8_t> text(64 * 64);
  for (std::size_t i = 0; i < 256; ++i) text[i] = static_cast<std::uint8_t>(i);
  const std::string near = std::string("09AF/:@G `afx\r\n\x00\x7F\x80\xFF", 19);
  std::uint32_t seed = 12345;
  for (std::size_t i = 256; i < text.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    text[i] = static_cast<std::uint8_t>(near[(seed >> 16) % near.size()]);
  }
  const std::size_t chunks = text.size() / 64;
  std::vector<check::ChunkMasks> expected(chunks);
  check::classify_bytewise(text.data(), chunks, expected.data());
  // The reference itself, on the chunks of every byte value: '0' to '9'
  // are 48 to 57, 'A' to 'F' 65 to 70; LF 10, CR 13, space 32.
  EXPECT_EQ(expected[0].digit, std::uint64_t{0x3FF} << 48);
  EXPECT_EQ(expected[0].separator,
            (std::uint64_t{1} << 10) | (1u << 13) | (std::uint64_t{1} << 32));
  EXPECT_EQ(expected[0].line_feed, std::uint64_t{1} << 10);
  EXPECT_EQ(expected[1].digit, std::uint64_t{0x7E});
  EXPECT_EQ(expected[1].separator | expected[2].digit | expected[3].separator, 0u);
  for (const auto& [name, classify] : classifiers) {
    std::vector<check::ChunkMasks> got(chunks);
    classify(text.data(), chunks, got.data());
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      SCOPED_TRACE(std::string(name) + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(got[chunk].digit, expected[chunk].digit);
      EXPECT_EQ(got[chunk].separator, expected[chunk].separator);
      EXPECT_EQ(got[chunk].line_feed, expected[chunk].line_feed);
    }
  }
}

// A file that is no table has its one warning, also when the findings are
// only counted from its start (a report that shows none of them) and the
// start is long enough to say it is neither UTF-16 nor binary: the lines of
// pairs that are then counted whole count none of its words.
TEST(CheckTable, ANoTableFileCountsOneWarningWhenOnlyCounted) {
  std::string text = "int x = 1;\n";
  for (int i = 0; i < 1000; ++i) text += "ab cd ef 01\n";
  for (const std::size_t wanted : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE("wanted each: " + std::to_string(wanted));
    testing::CountingList list(wanted);
    testing::MemorySource source(testing::as_bytes(text));
    const CheckResult result = check_table(source, list);
    EXPECT_EQ(result.warnings, 1u);
    EXPECT_EQ(result.bytes, 1000u);
    ASSERT_EQ(list.by_code.size(), 1u);
    EXPECT_EQ(std::get<1>(list.by_code.front()), "no-table");
  }
}

class FailingSource final : public ByteSource {
 public:
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    if (given_) return {0, 5};  // EIO
    given_ = true;
    const std::size_t count = std::min<std::size_t>(capacity, 4);
    std::copy_n("ab \n", count, buffer);
    return {count, 0};
  }

 private:
  bool given_ = false;
};

TEST(CheckTable, AReadErrorStopsTheCheck) {
  FailingSource source;
  testing::FindingList list;
  const CheckResult result = check_table(source, list);
  EXPECT_EQ(result.read_error, 5);
  EXPECT_EQ(result.bytes, 0u);
}

// Gives up at its second finding, as a report that cannot allocate would.
class GivingUpSink final : public FindingSink {
 public:
  void found(const Finding&) override {
    if (++found_ == 2) throw std::runtime_error("gave up");
  }

 private:
  int found_ = 0;
};

TEST(CheckTable, WhatTheFindingsThrowBesideTheConversionReachesTheCaller) {
  // The second finding comes in a later stretch than the first, checked on
  // the second thread: what it throws must come out of check_table, not end
  // the program.
  const std::string table = "0a\n" + clean_lines(40) + "0b\n" + clean_lines(40);
  for (const std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
    testing::MemorySource source(testing::as_bytes(table));
    GivingUpSink sink;
    testing::MemorySink output;
    EXPECT_THROW(check_table(source, sink, output, block, 0), std::runtime_error)
        << "blocks of " << block;
  }
}

}  // namespace
}  // namespace hextab
