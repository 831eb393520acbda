/*
 * Checks hover_at against answers written by hand, against the bytes the converter writes for the
 * same text, and against a second hover whose counts are made afresh. A hover takes a document, a
 * TableBytes that keeps counts between calls, a byte offset and a lookup of a line's findings; it
 * gives the span it is about and where that span's bytes land in the output. The random texts come
 * from generators with fixed seeds, so a failing table comes back on the next run. A TableBytes
 * goes with one document, and after an edit forget() is called on it before the next hover. The
 * last test holds findings_on_line to what check_text finds over the whole text.
 */
#include "programs/lsp/hover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "hover_agreement.hpp"
#include "lsp_test_support.hpp"
#include "table/read/converter_stream.hpp"

namespace hextab::lsp {
namespace {

using testing::expect_hovers_agree;
using testing::FindingsByLine;

// The converter's own output for the text, which the random tests take as the truth. A table that
// is too long gives an empty result, not the part read before the limit.
std::vector<std::uint8_t> converted(const std::string& text) {
  HeldSource source(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  HeldBytes output;
  const StreamResult read = convert_stream(source, output);
  if (read.too_long) return {};
  return output.held;
}

// One hover and all it should say. The text searched for and the text hovered differ when the
// offset falls past a word: then the whole line is hovered.
struct HoverCase {
  const char* name;
  std::string text;
  std::string at;        // the hover is at the first byte of the first `at` in the text
  std::size_t past = 0;  // or this many bytes further
  std::string hovered;   // the bytes the hover is about
  // Where the bytes land in the output, how many there are, and the size of the whole output. With
  // a count of 0, offset is where the next byte would land: in "0A 0b 2C" the word 0b has offset
  // 1, which is 2C's place.
  std::uint64_t offset, count, total;
  std::vector<std::string> says;  // what the markdown holds
};

TEST(Hover, SaysTheBytesOfAWordOrALineAndWhereTheyLand) {
  const std::vector<HoverCase> cases = {
      {"a pair", "0A 1B 2C\n", "1B", 0, "1B", 1, 1, 3, {"`1B` gives 1B: byte 0x1 of 3 (1)."}},
      {"0x and a pair", "0A 0x1F\n", "0x1F", 2, "0x1F", 1, 1, 2, {"gives 1F: byte 0x1 of 2"}},
      {"lower case: none, and its fix",
       "0A 0b 2C\n",
       "0b",
       0,
       "0b",
       1,
       0,
       2,
       {"`0b` gives no byte; the next byte is byte 0x1 of 2 (1).",
        "'0b' gives no byte: lower case is not a digit `[lower-case]`",
        "`hextab-check --fix` makes it `0B`."}},
      {"five digits give their last two",
       "ABCDE 12\n",
       "ABCDE",
       0,
       "ABCDE",
       0,
       1,
       2,
       {"gives DE: byte 0x0 of 2 (0).", "`[digit-run]`"}},
      {"a line's bytes, past its words",
       "0A 1B\n2C 3D 4E   \n",
       "4E",
       4,
       "2C 3D 4E   ",
       2,
       3,
       5,
       {"Line 2 gives 3 bytes: 0x2..0x4 of 5 (2..4)."}},
      {"a line of none",
       "0A\n# note\n1B\n",
       "# note",
       1,
       "# note",
       1,
       0,
       2,
       {"Line 2 gives no byte; the next byte is byte 0x1 of 2 (1)."}},
      {"a comment line's byte and its finding",
       "0A\n# 1B\n",
       "1B",
       0,
       "1B",
       1,
       1,
       2,
       {"gives 1B: byte 0x1 of 2 (1).", "`[comment-line]`"}},
      {"a trailing comment's byte and its finding",
       "0A // 1B\n",
       "1B",
       0,
       "1B",
       1,
       1,
       2,
       {"gives 1B: byte 0x1 of 2 (1).", "`[trailing-comment]`"}},
      {"after a Ctrl-Z",
       "0A\x1A 1B\n2C\n",
       "2C",
       0,
       "2C",
       1,
       0,
       1,
       {"`2C` gives no byte. It comes after the Ctrl-Z that ends the table: hextab reads no "
        "more."}},
      {"a lone CR is a separator inside a line",
       "0A\r1B\r\n2C\n",
       "1B",
       0,
       "1B",
       1,
       1,
       3,
       {"gives 1B: byte 0x1 of 3 (1)."}},
      {"characters of 2, 3 and 4 bytes before a word",
       "é € 😀 0a 1B\n",
       "1B",
       0,
       "1B",
       0,
       1,
       1,
       {"gives 1B: byte 0x0 of 1 (0)."}},
      {"a pair cut by the 99th character: its warning, not the line's note",
       [] {
         // 32 times "00 " fills characters 1 to 96 and "1 " takes 97 and 98, so A is the 99th
         // character and B the 100th. The cut pair gives nothing, and CD becomes byte 32 of 33.
         std::string line;
         for (int i = 0; i < 32; ++i) line += "00 ";
         return line + "1 AB CD\n";
       }(),
       "AB",
       0,
       "AB",
       32,
       0,
       33,
       {"`AB` gives no byte; the next byte is byte 0x20 of 33 (32).",
        "it is cut after the 99th character of its line", "`[cut-at-99]`"}},
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "0A 1B\n",
       "0A",
       0,
       "0A",
       0,
       1,
       2,
       {"gives 0A: byte 0x0 of 2 (0)."}},
  };
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentText text(c.text);
    TableBytes bytes;
    const FindingsByLine findings(c.text);
    // A byte offset, not a character one: the case with é, € and 😀 has multi-byte characters
    // before its word. Only the first occurrence is found, so `at` must be in the text and must
    // not appear earlier in it.
    const std::size_t offset = c.text.find(c.at) + c.past;
    const std::optional<HoverText> hover = hover_at(text, bytes, offset, findings.lookup());
    ASSERT_TRUE(hover.has_value());
    // begin and end are byte offsets into the document, end being one past the last. After a byte
    // order mark the word 0A begins at 3, though its byte is at offset 0 of the output.
    EXPECT_EQ(c.text.substr(hover->begin, hover->end - hover->begin), c.hovered);
    EXPECT_EQ(hover->offset, c.offset);
    EXPECT_EQ(hover->count, c.count);
    EXPECT_EQ(hover->total, c.total);
    // Each piece must be somewhere in the markdown. Text beyond these pieces does not fail the
    // case.
    for (const std::string& said : c.says) {
      EXPECT_NE(hover->markdown.find(said), std::string::npos) << hover->markdown;
    }
  }
}

// 0x140 lines of "00" give bytes 0 to 319, and the last word gives byte 320, so the output has
// 321. An offset above 9 is needed to tell the hexadecimal form from the decimal one. The text is
// 320 * 3 + 9 = 969 bytes long, and the hovers below count back from its end.
TEST(Hover, OffsetsInHexAndDecimalAndTheFixOfAWordUnderWords) {
  std::string text;
  for (int i = 0; i < 0x140; ++i) text += "00\n";
  text += "12345678\n";
  const DocumentText document(text);
  TableBytes bytes;
  const FindingsByLine findings(text);
  const std::optional<HoverText> pair =
      hover_at(document, bytes, text.size() - 12, findings.lookup());
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->offset, 0x13Fu);
  EXPECT_NE(pair->markdown.find("`00` gives 00: byte 0x13F of 321 (319)."), std::string::npos)
      << pair->markdown;
  const std::optional<HoverText> line =
      hover_at(document, bytes, text.size() - 10, findings.lookup());
  ASSERT_TRUE(line);
  EXPECT_NE(line->markdown.find("Line 320 gives 1 byte: byte 0x13F of 321 (319)."),
            std::string::npos)
      << line->markdown;
  // 969 - 5 = 964 is the fifth digit of 12345678, inside the word. The word order passed here is
  // what lets the hover offer a split, lowest byte first.
  const std::optional<HoverText> word =
      hover_at(document, bytes, text.size() - 5, findings.lookup(), {WordOrder::little});
  ASSERT_TRUE(word);
  // Eight digits give their last two, and are a 32-bit word to split.
  EXPECT_NE(word->markdown.find("`12345678` gives 78: byte 0x140 of 321 (320)."), std::string::npos)
      << word->markdown;
  EXPECT_NE(word->markdown.find("`hextab-check --fix` makes it `78 56 34 12`"), std::string::npos)
      << word->markdown;
  const std::optional<HoverText> unsplit =
      hover_at(document, bytes, text.size() - 5, findings.lookup());
  // With no word order the same word gets no fix, as nothing says which way to split it.
  ASSERT_TRUE(unsplit);
  EXPECT_EQ(unsplit->markdown.find("makes it"), std::string::npos) << unsplit->markdown;
}

TEST(Hover, ATableTooLongGivesNothing) {
  std::string text;
  // Three bytes for each "00" and its line feed.
  text.reserve(3 * max_line_reads);
  for (std::uint64_t i = 0; i < max_line_reads; ++i) text += "00\n";
  const DocumentText document(text);
  TableBytes bytes;
  // These hovers are checked for their bytes alone, so the lookup reports no findings.
  const auto none = [](std::uint64_t) { return std::vector<TextFinding>(); };
  const std::optional<HoverText> hover = hover_at(document, bytes, 0, none);
  ASSERT_TRUE(hover);
  // At the limit the whole table counts as giving nothing, even its first line, which is the one
  // hovered.
  EXPECT_EQ(hover->count, 0u);
  EXPECT_EQ(hover->total, 0u);
  EXPECT_NE(hover->markdown.find("too long"), std::string::npos) << hover->markdown;
  // One line fewer fits: the last line's byte is the last of the output.
  text.resize(text.size() - 3);
  const DocumentText fits(text);
  TableBytes counted;
  // The text now ends with "00\n", so size - 3 is the first digit of its last line. With
  // max_line_reads - 1 bytes in all, that line's byte is at max_line_reads - 2.
  const std::optional<HoverText> last = hover_at(fits, counted, text.size() - 3, none);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->count, 1u);
  EXPECT_EQ(last->offset, max_line_reads - 2);
  EXPECT_EQ(last->total, max_line_reads - 1);
}

TEST(Hover, TheCountsGoWhenTheTextChanges) {
  DocumentText text(std::string("0A 1B\n2C\n"));
  TableBytes bytes;
  const auto none = [](std::uint64_t) { return std::vector<TextFinding>(); };
  ASSERT_EQ(hover_at(text, bytes, 6, none)->offset, 2u);
  // The three bytes put in front move 2C from 6 to 9 in the text, and the new FF moves its byte
  // from 2 to 3 in the output and makes the total 4. replace() is not handed the TableBytes, so
  // the caller has to call forget().
  text.replace(0, 0, "FF ");
  bytes.forget();
  EXPECT_EQ(hover_at(text, bytes, 9, none)->offset, 3u);
  EXPECT_EQ(hover_at(text, bytes, 9, none)->total, 4u);
}

// Random tables of words that give a byte, none, or another than they seem,
// with CRs, long lines, NULs, Ctrl-Zs and characters of every length.
std::string random_table(std::mt19937& random, std::size_t lines, bool ctrl_zs = true) {
  static const std::vector<std::string> words = {"0A",
                                                 "FF",
                                                 "7E",
                                                 "0x1F",
                                                 "0X2B",
                                                 "ab",
                                                 "0b",
                                                 "ABC",
                                                 "ABCDE",
                                                 "1",
                                                 "ABCD",
                                                 "12345678",
                                                 ",",
                                                 "AB,CD,",
                                                 "0A\t1B",
                                                 "é",
                                                 "€",
                                                 "😀",
                                                 "#",
                                                 "//",
                                                 ";",
                                                 "@80",
                                                 "0A\x00"
                                                 "1B",
                                                 "x"};
  std::string text;
  if (random() % 8 == 0) text += "\xEF\xBB\xBF";
  for (std::size_t line = 0; line < lines; ++line) {
    // One line in ten has 30 to 59 words, so that some run past the 99th character. The others
    // have 0 to 7, empty lines among them.
    const std::size_t count = random() % 10 == 0 ? 30 + random() % 30 : random() % 8;
    for (std::size_t i = 0; i < count; ++i) {
      text += words[random() % words.size()];
      // About one separator in twelve is a lone CR or two spaces, which must part words without
      // ending the line.
      text += random() % 12 == 0 ? (random() % 2 == 0 ? "\r" : "  ") : " ";
    }
    // A Ctrl-Z ends the table, and what follows gives no byte. Long tables are made without it, or
    // most of their text would count for nothing.
    if (ctrl_zs && random() % 150 == 0) text += '\x1A';
    text += random() % 6 == 0 ? "\r\n" : "\n";
  }
  if (random() % 3 == 0) text += "0A 1B";  // no final line feed
  return text;
}

TEST(Hover, AgreesWithTheConverterOverRandomTables) {
  std::mt19937 random(2027);
  std::size_t words = 0;
  for (int table = 0; table < 200; ++table) {
    const std::string text = random_table(random, 1 + random() % 40);
    SCOPED_TRACE("table " + std::to_string(table));
    // The agreement check hovers every word and line end, and returns how many words it hovered.
    words += expect_hovers_agree(text, converted(text));
  }
  // Guards against a pass in which hardly anything was hovered.
  EXPECT_GT(words, 1000u);
}

TEST(Hover, AgreesWithTheConverterAcrossBlocks) {
  // Blocks of the document's text are about 64 KiB: a table of some, with
  // the findings and long lines of the random ones.
  std::mt19937 random(99);
  const std::string text = random_table(random, 12000, false);
  // More than three blocks' worth of text, so hovers need the counts of the blocks before their
  // own.
  ASSERT_GT(text.size(), std::size_t{200} << 10);
  // Words are hovered on every 97th line only, about 123 lines of 12000, to keep the test short.
  // The other lines are still hovered at their end, so each line's count and offset is checked and
  // an error in one block shows in the next.
  expect_hovers_agree(text, converted(text), [](std::uint64_t line) { return line % 97 == 0; });
}

// A document of many blocks edited at random, its counts kept across the
// edits: each hover says what a count made afresh for the new text says,
// and only the blocks that an edit made (new ids) are converted again.
TEST(Hover, AfterAnEditOnlyTheBlocksItMadeAreCountedAgain) {
  std::mt19937 random(31);
  DocumentText text(random_table(random, 16000));
  // With few blocks, converting everything again would look much like converting only what
  // changed.
  ASSERT_GT(text.block_count(), 4u);
  const auto none = [](std::uint64_t) { return std::vector<TextFinding>(); };
  const auto line_start = [&](std::size_t offset) {
    // Hovers at line starts: the line's count, and all before it.
    return text.line(text.line_of(offset)).begin;
  };
  TableBytes kept;
  // The first hover has no counts to use and converts every block once. This is the base that the
  // edits are measured from.
  ASSERT_TRUE(hover_at(text, kept, text.size(), none));
  EXPECT_EQ(kept.blocks_converted(), text.block_count());
  // Chosen to shift offsets, add and split lines, and end the table early. A Ctrl-Z put in by one
  // edit may stay, so later edits also fall after the table's end.
  const std::vector<std::string> inserts = {"0A ", "\n", "ab\n0B", "\x1A", "", "FF FF\r\n"};
  for (int edit = 0; edit < 40; ++edit) {
    std::vector<std::uint64_t> ids_before;
    for (std::size_t b = 0; b < text.block_count(); ++b) ids_before.push_back(text.block_id(b));
    const std::size_t begin = random() % (text.size() + 1);
    // Takes out 0 to 3 bytes, held to the end of the text. begin may be the size itself, which
    // makes the edit an append.
    const std::size_t end = std::min(text.size(), begin + random() % 4);
    text.replace(begin, end, inserts[random() % inserts.size()]);
    kept.forget();
    // Counts the blocks whose ids were not there before the edit. An id seen before stands for a
    // block left as it was, whose count can be kept.
    std::size_t made = 0;
    for (std::size_t b = 0; b < text.block_count(); ++b) {
      made += std::find(ids_before.begin(), ids_before.end(), text.block_id(b)) == ids_before.end();
    }
    SCOPED_TRACE("edit " + std::to_string(edit));
    const std::uint64_t converted_before = kept.blocks_converted();
    // begin is still within the text, since the edit took bytes out only from there on. The end of
    // the text needs the counts of all blocks, and the start needs none before it.
    for (const std::size_t at :
         {text.size(), line_start(begin), line_start(text.size() / 3), std::size_t{0}}) {
      // Made anew for every position, so the expected answer owes nothing to counts kept from
      // earlier edits.
      TableBytes fresh;
      const std::optional<HoverText> got = hover_at(text, kept, at, none);
      const std::optional<HoverText> expected = hover_at(text, fresh, at, none);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "at " << at;
      if (!got) continue;
      EXPECT_EQ(got->markdown, expected->markdown) << "at " << at;
      EXPECT_EQ(got->offset, expected->offset) << "at " << at;
      EXPECT_EQ(got->count, expected->count) << "at " << at;
      EXPECT_EQ(got->total, expected->total) << "at " << at;
    }
    // Four hovers have been made since the edit, yet the total may grow only by the new blocks:
    // each is converted once and then reused. Reusing too much fails above, and converting too
    // much fails here.
    EXPECT_EQ(kept.blocks_converted() - converted_before, made);
  }
}

TEST(Hover, TheFindingsOfALineAreThoseOfTheWholeText) {
  // Checked as far as the line, and the first MiB: tables shorter than that,
  // and one longer, whose lines after it are checked over its blocks.
  std::mt19937 random(7);
  std::vector<std::string> tables;
  for (int table = 0; table < 20; ++table) tables.push_back(random_table(random, 30));
  tables.push_back(random_table(random, 40000, false));
  // The long table must pass the first MiB, or the check over blocks would not be reached.
  ASSERT_GT(tables.back().size(), std::size_t{1} << 20);
  for (const std::string& table : tables) {
    const DocumentText text(table);
    std::map<std::uint64_t, std::vector<TextFinding>> whole;
    const TextCheck checked =
        check_text(std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()));
    for (const TextFinding& finding : checked.findings) whole[finding.line].push_back(finding);
    // One more than the line feeds, so the text after the last one is a line too, even when
    // nothing is there. The long table has 40001 lines, and the step of 4999 checks nine of them:
    // 1, 5000, 9999 and on to 39993.
    const std::uint64_t lines =
        1 + static_cast<std::uint64_t>(std::count(table.begin(), table.end(), '\n'));
    // Every line of a short table; of the long one, some on either side of
    // the first MiB.
    for (std::uint64_t line = 1; line <= lines; line += lines > 1000 ? 4999 : 1) {
      SCOPED_TRACE("line " + std::to_string(line) + " of " + std::to_string(lines));
      const std::vector<TextFinding> got = findings_on_line(text, line);
      // A line without findings gets an empty list from the map, so findings_on_line must give
      // none for it as well.
      const std::vector<TextFinding>& wanted = whole[line];
      // Stops the test on a different number of findings, as the loop below indexes both lists by
      // got's size.
      ASSERT_EQ(got.size(), wanted.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::string(got[i].code), wanted[i].code);
        EXPECT_EQ(got[i].column, wanted[i].column);
        EXPECT_EQ(got[i].end_column, wanted[i].end_column);
        EXPECT_EQ(got[i].message, wanted[i].message);
        EXPECT_EQ(got[i].stored_line, wanted[i].stored_line);
      }
    }
  }
}

}  // namespace
}  // namespace hextab::lsp
