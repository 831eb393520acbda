// Whether a file is a table at all: the shape of each line (code, table
// text, prose, the rest), the decision from the lines at the start of the
// text, and the read ahead that makes it before the first byte is handed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "table/check/table_shape.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::literal;

constexpr auto blank = LineShape::blank;
constexpr auto table_text = LineShape::table_text;
constexpr auto prose = LineShape::prose;
constexpr auto other = LineShape::other;
constexpr auto code = LineShape::code;

const char* name_of(LineShape shape) {
  switch (shape) {
    case LineShape::blank:
      return "blank";
    case LineShape::table_text:
      return "table text";
    case LineShape::prose:
      return "prose";
    case LineShape::other:
      return "other";
    case LineShape::code:
      return "code";
  }
  return "?";
}

struct LineCase {
  std::string line;
  LineShape shape;
  std::size_t column;
  CodeMark mark;
};

TEST(ShapeOfLine, CodeTableTextProseAndSlips) {
  constexpr auto none = CodeMark::none;
  const LineCase cases[] = {
      // C's preprocessor, whatever follows; comments that only begin alike.
      {"#include <stdint.h>", code, 1, CodeMark::preprocessor},
      {"#include<stdint.h>", code, 1, CodeMark::preprocessor},
      {"  #define SIZE 16", code, 3, CodeMark::preprocessor},
      {"#pragma once", code, 1, CodeMark::preprocessor},
      {"#ifndef HDR_H", code, 1, CodeMark::preprocessor},
      {"#endif", code, 1, CodeMark::preprocessor},
      {"# include the header", blank, 0, none},
      {"#includes the header", blank, 0, none},
      {"#if you change it, change the CRC", blank, 0, none},
      // Comment and address lines are not read for code.
      {"# 0x13 = Revision 1.3", blank, 0, none},
      {"; a = {b};", blank, 0, none},
      {"// x = {0};", blank, 0, none},
      {"@ 12 =", blank, 0, none},
      // Block comments, braces, assignments, statements.
      {"/* hdr */", code, 1, CodeMark::block_comment},
      {"0x44, /* D */", code, 7, CodeMark::block_comment},
      {" * Copyright */", code, 2, CodeMark::block_comment},
      {"{ 0x78, 0xb6 };", code, 1, CodeMark::brace},
      {"};", code, 1, CodeMark::brace},
      {"{0x44, 0x20,", code, 1, CodeMark::brace},
      {"0x44, 0x20},", code, 7, CodeMark::brace},
      {"static const uint8_t h[] = {", code, 1, CodeMark::assignment},
      {"int main(void) {", code, 1, CodeMark::brace},
      {"int x = 1;", code, 1, CodeMark::assignment},
      {"x=1", code, 1, CodeMark::assignment},
      {"CFLAGS=-O2", code, 1, CodeMark::assignment},
      {"return 0;", code, 1, CodeMark::statement},
      {"  foo();", code, 3, CodeMark::statement},
      // Table text: hex words, with separators and one after the last.
      {"0A,1B;", table_text, 0, none},
      {"AB CD;", table_text, 0, none},
      {"0x0A, 0x1B,", table_text, 0, none},
      {"1;", table_text, 0, none},
      {"AB\tCD\rEF", table_text, 0, none},
      // A trailing comment: its words are the comment's, whatever they
      // are; a ';' that begins no word after the pairs joins them.
      {"AB CD ;", table_text, 0, none},
      {"0a 1b  // magic version 1.2", table_text, 0, none},
      {"0A 1B # x = {0};", table_text, 0, none},
      {"0A 1B ;foo();", table_text, 0, none},
      {"AB CD; // the end", table_text, 0, none},
      {"G1 AB // note", other, 1, none},
      {"See the mask # 0A", prose, 1, none},
      {"foo(); // call", code, 1, CodeMark::statement},
      {"int x = 1; // one", code, 1, CodeMark::assignment},
      {"0A 1B// magic", prose, 4, none},
      // Slips in a table: no hex word, but no code and no prose either.
      {"G1 =A {A }A /A *A 00", other, 1, none},
      {"G1 AB", other, 1, none},
      {"0x0xAB 0X0x", other, 1, none},
      {"/x CD", other, 1, none},
      {std::string("AB\0CD", 5), other, 1, none},
      {std::string("#include \0", 10), other, 1, none},
      // Prose: a word of two letters or more, one of them no hex digit nor x.
      {"The mask is ff, then ab cd.", prose, 1, none},
      {"ab See de ad be ef.", prose, 4, none},
      {"zz AB", prose, 1, none},
      // No word.
      {"", blank, 0, none},
      {" \r ", blank, 0, none},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(literal(c.line));
    const ShapedLine got = shape_of_line(c.line);
    EXPECT_STREQ(name_of(got.shape), name_of(c.shape));
    EXPECT_EQ(got.column, c.column);
    EXPECT_STREQ(name_of(got.mark), name_of(c.mark));
  }
}

// Clean lines of 32 pairs, 96 bytes each, of `size` bytes in all (the last
// one cut short, with its line feed).
std::string clean_text(std::size_t size) {
  std::string text;
  while (text.size() < size) {
    std::string line;
    for (int pair = 0; pair < 32; ++pair) line += pair == 31 ? "AB\n" : "AB ";
    text += line;
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

struct FileCase {
  const char* what;
  std::string file;
  NoTable want;
};

std::vector<FileCase> file_cases() {
  const std::uint64_t window = TableShape::window;
  std::string header = "/* hdr */\n#include <stdint.h>\nconst uint8_t h[] = {\n";
  for (int i = 0; i < 8; ++i) header += "0x44, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,\n";
  header += "};\n";
  const std::string code_line = "int x = 1;\n";
  // Lines of table text and then code whose line feed is the window's last
  // byte.
  const std::string before_code = clean_text(window - code_line.size());
  const auto code_at =
      static_cast<std::uint64_t>(std::count(before_code.begin(), before_code.end(), '\n')) + 1;
  return {
      // Code, wherever it is among the lines at the start.
      {"a C header with a byte array", header, {1, 1, 1, CodeMark::block_comment}},
      {"assignments", "int x = 1;\nint y = 2;\n", {1, 1, 1, CodeMark::assignment}},
      {"a table with a preprocessor line in it",
       "AB CD\n#include <x.h>\nEF\n01\n",
       {2, 1, 2, CodeMark::preprocessor}},
      {"code after a slip", "G1 AB\nAB\n};\n", {1, 1, 3, CodeMark::brace}},
      {"code on a last line without a line feed",
       "AB\nint x = 1;",
       {2, 1, 2, CodeMark::assignment}},
      {"code with CR LF line ends", "AB\r\nreturn 0;\r\n", {2, 1, 2, CodeMark::statement}},
      {"code after a byte order mark, columns from after it",
       "\xEF\xBB\xBF  int x;\n",
       {1, 3, 1, CodeMark::statement}},
      // Prose: two lines or more, and more of them than of table text.
      {"a note", "# Notes\n\nThe mask is ff, then ab cd.\nSee de ad be ef.\n", {3, 1, 0, {}}},
      {"prose outnumbers table text", "AB CD\nG1 AB\nint x\nmore\n", {2, 1, 0, {}}},
      // Tables.
      {"one line of prose", "AB\nOne line of prose\nCD\n", {}},
      {"as much prose as table text", "ab cd\nef 01\nSee here\nand there\n", {}},
      {"slips on every line", "/ AB\n/x CD\nG1 AB\n0x0xAB 0X0x\n", {}},
      {"a one-line table with a slip", "G1 AB\n", {}},
      {"a byte order mark before a table",
       "\xEF\xBB\xBF"
       "AB CD\n",
       {}},
      {"code after the Ctrl-Z that ends the text", "AB\n\x1Aint x = 1;\n", {}},
      {"code in a line the Ctrl-Z ends, after it", "AB \x1A = 1;\n", {}},
      {"nothing", "", {}},
      // Only the lines that end within the window count.
      {"code after the window", clean_text(window) + code_line, {}},
      {"code on a line across the end of the window", clean_text(window - 4) + code_line, {}},
      {"code on a line that ends the window",
       before_code + code_line + "AB\n",
       {code_at, 1, code_at, CodeMark::assignment}},
      {"code at the end of a text as long as the window, without a line feed",
       before_code + " int x = 1;",
       {}},
      {"code at the end of a shorter text, without a line feed",
       before_code + "int x=1;",
       {code_at, 1, code_at, CodeMark::assignment}},
  };
}

std::string show(const NoTable& no_table) {
  if (no_table.is_table()) return "a table";
  return "no table at " + std::to_string(no_table.line) + ":" + std::to_string(no_table.column) +
         ", code at line " + std::to_string(no_table.code_line) + " (" + name_of(no_table.mark) +
         "): " + why_no_table(no_table);
}

TEST(NoTable, DecidedFromTheLinesAtTheStart) {
  for (const FileCase& c : file_cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(no_table_of(testing::as_bytes(c.file))), show(c.want));
  }
}

TEST(NoTable, SaysWhy) {
  EXPECT_EQ(why_no_table({3, 1, 0, CodeMark::none}), "most lines are not table text");
  EXPECT_EQ(why_no_table({1, 1, 5, CodeMark::brace}), "line 5 is C code (a brace)");
}

// The width a wrap gives a long line: the count of pairs that most lines of
// pairs within the window hold, when two or more hold it.
struct UsualCase {
  const char* what;
  std::string file;
  std::uint32_t pairs;  // 0: none is usual
};

std::string pair_line(std::size_t count, const char* pair = "AB") {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) line += (i > 0 ? " " : "") + std::string(pair);
  return line + "\n";
}

TEST(NoTable, SaysTheUsualWidthOfALineOfPairs) {
  std::string eights_in_the_window;
  while (eights_in_the_window.size() < TableShape::window) eights_in_the_window += pair_line(8);
  const UsualCase cases[] = {
      {"lines of 16 and a short last one", pair_line(16) + pair_line(16) + pair_line(3), 16},
      {"0x pairs and lower case count", pair_line(4, "0xab") + pair_line(4, "0Xcd"), 4},
      {"the most lines win",
       pair_line(8) + pair_line(16) + pair_line(16) + pair_line(8) + pair_line(16), 16},
      {"a tie goes to the width that got there first",
       pair_line(8) + pair_line(16) + pair_line(16) + pair_line(8), 16},
      {"CR LF and a last line without its line end", "AB CD\r\nAB CD\r\nAB CD EF", 2},
      {"one line is no habit", pair_line(16) + pair_line(40), 0},
      {"long lines, runs, commas, comments and prose do not count",
       pair_line(40) + pair_line(40) + "0a1b 2c\n0a1b 2c\nAB,CD\nAB,CD\n# AB\n# AB\n" +
           pair_line(5) + pair_line(5),
       5},
      {"only the lines in the window", eights_in_the_window + pair_line(16) + pair_line(16), 8},
      {"no line of pairs", "# a comment\n\n", 0},
  };
  for (const UsualCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(no_table_of(testing::as_bytes(c.file)).usual_pairs, c.pairs);
  }
}

// Fails after handing out `good` bytes of `file`.
class FailingAfter final : public ByteSource {
 public:
  FailingAfter(std::span<const std::uint8_t> file, std::size_t good) : file_(file), good_(good) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    if (at_ == good_) return {0, 5};  // EIO
    const std::size_t count = std::min(capacity, good_ - at_);
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return {count, 0};
  }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t good_;
  std::size_t at_ = 0;
};

// Everything that `source` hands on, in reads of `capacity`, and the error
// it ends with.
std::pair<std::string, int> read_all(ByteSource& source, std::size_t capacity) {
  std::string got;
  std::vector<std::uint8_t> buffer(capacity);
  for (;;) {
    const ByteSource::Result read = source.read(buffer.data(), buffer.size());
    if (read.error != 0 || read.count == 0) return {got, read.error};
    got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count));
  }
}

TEST(ShapeAhead, HandsOnEveryByteAndDecidesHoweverTheReadsFall) {
  for (const FileCase& c : file_cases()) {
    SCOPED_TRACE(c.what);
    const auto file = testing::as_bytes(c.file);
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{256} << 10}) {
      for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
        SCOPED_TRACE("blocks of " + std::to_string(block) + ", reads of " +
                     std::to_string(read_size));
        if (block * read_size < 16 && file.size() > 4096) continue;  // a byte a read is slow
        testing::MemorySource source(file, read_size);
        ShapeAhead ahead(source, block);
        EXPECT_EQ(show(ahead.decide()), show(c.want));
        const auto [got, error] = read_all(ahead, 4096);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(got == c.file) << "handed on " << got.size() << " bytes of " << file.size();
      }
    }
  }
}

TEST(ShapeAhead, AFailedReadComesInItsTurn) {
  const std::string file = "int x = 1;\nint y = 2;\n";
  for (const std::size_t good : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
    SCOPED_TRACE("fails after " + std::to_string(good) + " bytes");
    FailingAfter source(testing::as_bytes(file), good);
    ShapeAhead ahead(source, 64);
    // Undecided: what was read may be all there is.
    EXPECT_TRUE(ahead.decide().is_table());
    const auto [got, error] = read_all(ahead, 3);
    EXPECT_EQ(got, file.substr(0, good));
    EXPECT_EQ(error, 5);
  }
}

}  // namespace
}  // namespace hextab
