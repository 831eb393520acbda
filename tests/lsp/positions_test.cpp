// Positions and byte offsets: characters of 1 to 4 bytes, surrogate pairs,
// clamping, rounding down, and the protocol's three line ends.
#include <gtest/gtest.h>

#include <string>

#include "lsp_test_support.hpp"
#include "programs/lsp/document_text.hpp"

namespace hextab::lsp {
namespace {

using testing::reference_lines;

// Line 0: "A", c-cedilla (2 bytes), the euro sign (3), a face (4, a
// surrogate pair in UTF-16), "B", then CR LF; line 1 is empty and ends with
// a lone CR; line 2 is "C" and a LF; line 3, "tail", has no line end.
const std::string text =
    "A\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80"
    "B\r\n\rC\ntail";

struct OffsetCase {
  std::uint32_t line, character;
  PositionEncoding encoding;
  std::size_t offset;
};

TEST(Positions, PositionsGiveTheirByteOffsets) {
  constexpr auto u16 = PositionEncoding::utf16;
  constexpr auto u8 = PositionEncoding::utf8;
  const OffsetCase cases[] = {
      {0, 0, u16, 0},  {0, 1, u16, 1},  {0, 2, u16, 3},    {0, 3, u16, 6},
      {0, 4, u16, 6},  // the second half of a surrogate pair: rounded down
      {0, 5, u16, 10}, {0, 6, u16, 11}, {0, 99, u16, 11},  // past the end: clamped
      {1, 0, u16, 13}, {1, 5, u16, 13}, {2, 1, u16, 15},   {3, 4, u16, 20},
      {3, 9, u16, 20}, {4, 0, u16, 20}, {100, 3, u16, 20},  // past the last line
      {0, 1, u8, 1},   {0, 2, u8, 1},   {0, 3, u8, 3},     {0, 4, u8, 3},
      {0, 5, u8, 3},   {0, 6, u8, 6},   {0, 9, u8, 6},     {0, 10, u8, 10},
      {0, 11, u8, 11}, {0, 12, u8, 11}, {2, 0, u8, 14},    {3, 2, u8, 18},
  };
  const DocumentText document(text);
  EXPECT_EQ(document.line_count(), 4u);
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(document.offset_of({c.line, c.character}, c.encoding), c.offset)
        << "line " << c.line << " character " << c.character << " in " << encoding_name(c.encoding);
  }
}

struct PositionCase {
  std::size_t offset;
  Position utf16, utf8;
};

TEST(Positions, ByteOffsetsGiveTheirPositions) {
  const PositionCase cases[] = {
      {0, {0, 0}, {0, 0}},   {2, {0, 1}, {0, 1}},    // inside c-cedilla
      {3, {0, 2}, {0, 3}},   {8, {0, 3}, {0, 6}},    // inside the face
      {10, {0, 5}, {0, 10}}, {11, {0, 6}, {0, 11}},  // the CR of CR LF
      {12, {0, 6}, {0, 11}},                         // its LF
      {13, {1, 0}, {1, 0}},  {14, {2, 0}, {2, 0}},  {15, {2, 1}, {2, 1}},
      {16, {3, 0}, {3, 0}},  {20, {3, 4}, {3, 4}},
  };
  const DocumentText document(text);
  for (const PositionCase& c : cases) {
    EXPECT_EQ(document.position_of(c.offset, PositionEncoding::utf16), c.utf16) << c.offset;
    EXPECT_EQ(document.position_of(c.offset, PositionEncoding::utf8), c.utf8) << c.offset;
  }
}

TEST(Positions, LinesEndAtLfCrLfAndALoneCr) {
  const std::string texts[] = {"",         "AB",           "A\n",    "A\r", "A\r\n",
                               "\r\r\n\n", "A\rB\nC\r\nD", "\n\n\n", text};
  for (const std::string& sample : texts) {
    const DocumentText document(sample);
    const auto expected = reference_lines(sample);
    ASSERT_EQ(document.line_count(), expected.size()) << ::testing::PrintToString(sample);
    for (std::size_t n = 0; n < expected.size(); ++n) {
      const DocumentText::Line line = document.line(n);
      EXPECT_EQ(line.begin, expected[n].begin) << n;
      EXPECT_EQ(line.content_end, expected[n].content_end) << n;
      EXPECT_EQ(line.end, expected[n].end) << n;
    }
    for (std::size_t offset = 0; offset <= sample.size(); ++offset) {
      const std::size_t line = document.line_of(offset);
      EXPECT_TRUE(expected[line].begin <= offset &&
                  (offset < expected[line].end || line + 1 == expected.size()))
          << ::testing::PrintToString(sample) << " offset " << offset;
    }
  }
}

TEST(Positions, BytesThatAreNotUtf8CountOneUnitEach) {
  // A stray continuation byte, a lead without its continuation, an
  // overlong form and an encoded surrogate.
  const std::string line =
      "\x80"
      "A\xC3"
      "B\xC0\xAF\xED\xA0\x80";
  EXPECT_EQ(units_of_bytes(line, line.size(), PositionEncoding::utf16), line.size());
  EXPECT_EQ(byte_of_units(line, 3, PositionEncoding::utf16), 3u);
  EXPECT_EQ(byte_of_units(line, 3, PositionEncoding::utf8), 3u);
}

}  // namespace
}  // namespace hextab::lsp
