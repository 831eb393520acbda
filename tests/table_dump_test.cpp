// The table formatter: its exact text, the same text from every path and
// however the bytes are split, and tables that convert back into exactly the
// bytes they were made from.
#include "table/dump/table_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline_check.hpp"
#include "table/read/converter_stream.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::convert_memory;
using testing::format_in_blocks;
using testing::literal;
using testing::Random;

struct Path {
  const char* name;
  detail::LineFormatter lines;
};

std::vector<Path> paths() {
  std::vector<Path> all = {{"portable", detail::format_lines_portable}};
  if (detail::vector_line_formatter() != nullptr)
    all.push_back({"ssse3", detail::vector_line_formatter()});
  return all;
}

std::string format_whole(std::span<const std::uint8_t> bytes, TableLayout layout,
                         detail::LineFormatter lines) {
  return format_in_blocks(bytes, layout, lines, {});
}

std::vector<std::uint8_t> counting_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

struct TextCase {
  const char* name;
  std::string bytes;
  TableLayout layout;
  std::string table;
};

TEST(TableDump, ExactText) {
  const std::string sixteen("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
  const TextCase cases[] = {
      {"empty input, empty table", "", {}, ""},
      {"one byte", "\x0A", {}, "0A\n"},
      {"digits upper case, high first", "\xAB\xCD\xEF\x10", {}, "AB CD EF 10\n"},
      {"a line of the default width",
       sixteen,
       {},
       "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n"},
      {"one more than a line",
       sixteen + "\x01",
       {},
       "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n01\n"},
      {"width 2", "\x0A\x1B\x2C\x3D\x4E", {2, false}, "0A 1B\n2C 3D\n4E\n"},
      {"width 1", std::string("\x00\xFF", 2), {1, false}, "00\nFF\n"},
      {"CR LF, last line short", "\x0A\x1B\x2C", {2, true}, "0A 1B\r\n2C\r\n"},
      {"CR LF, width 1", "\x0D\x0A", {1, true}, "0D\r\n0A\r\n"},
      {"CR LF, empty", "", {16, true}, ""},
      {"width 32, two lines",
       sixteen + sixteen + "\x7F",
       {32, false},
       "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 44 55 66 77 88 99 AA BB CC DD "
       "EE FF\n7F\n"},
  };
  for (const Path& path : paths()) {
    for (const TextCase& c : cases) {
      EXPECT_EQ(format_whole(as_bytes(c.bytes), c.layout, path.lines), c.table)
          << c.name << " (" << path.name << " path)";
    }
  }
}

// Every byte value gives its own pair.
TEST(TableDump, AllByteValues) {
  std::vector<std::uint8_t> bytes(256);
  std::string expected;
  char pair[4];
  for (unsigned b = 0; b < 256; ++b) {
    bytes[b] = static_cast<std::uint8_t>(b);
    std::snprintf(pair, sizeof pair, "%02X", b);
    expected += pair;
    expected += (b % 16 == 15) ? '\n' : ' ';
  }
  for (const Path& path : paths()) {
    EXPECT_EQ(format_whole(bytes, {}, path.lines), expected) << path.name;
  }
}

TEST(TableDump, SizeOfTheTable) {
  for (const std::uint32_t width : {1u, 5u, 16u, 17u, 32u}) {
    for (const bool crlf : {false, true}) {
      for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1000u}) {
        const TableLayout layout{width, crlf};
        const std::string table =
            format_whole(counting_bytes(size), layout, detail::format_lines_portable);
        EXPECT_EQ(table.size(), table_size(size, layout))
            << size << " bytes, width " << width << (crlf ? ", CR LF" : "");
        EXPECT_LE(table.size() + detail::line_slack, TableFormatter::capacity(size));
      }
    }
  }
}

// Whatever the path and however the bytes come in blocks, the table is the
// same; odd sizes and widths put the vector path's last groups at every
// distance from the end of the bytes.
TEST(TableDump, SameTableFromEveryPathAndSplit) {
  Random random(2026);
  for (int round = 0; round < 400; ++round) {
    const TableLayout layout{static_cast<std::uint32_t>(1 + random.below(max_table_width)),
                             random.one_in(2)};
    const std::vector<std::uint8_t> bytes = [&] {
      std::vector<std::uint8_t> b(random.below(round < 200 ? 80 : 3000));
      for (auto& x : b) x = static_cast<std::uint8_t>(random.next());
      return b;
    }();
    const std::string expected = format_whole(bytes, layout, detail::format_lines_portable);
    std::vector<std::size_t> blocks;
    for (std::size_t left = bytes.size(); left > 0;) {
      blocks.push_back(std::min(left, random.below(2 * layout.width + 40)));
      left -= blocks.back();
    }
    for (const Path& path : paths()) {
      const std::string context = std::to_string(bytes.size()) + " bytes, width " +
                                  std::to_string(layout.width) +
                                  (layout.crlf ? ", CR LF, " : ", ") + path.name + " path";
      ASSERT_EQ(format_whole(bytes, layout, path.lines), expected) << context;
      ASSERT_EQ(format_in_blocks(bytes, layout, path.lines, blocks), expected)
          << context << ", in " << blocks.size() << " blocks";
    }
  }
}

// The round trip: hextab's own pipeline turns each table back into exactly
// its bytes, whatever their values, size and the width.
TEST(TableDump, ConvertsBackIntoTheSameBytes) {
  Random random(88);
  for (int round = 0; round < 300; ++round) {
    const TableLayout layout{static_cast<std::uint32_t>(1 + random.below(max_table_width)),
                             random.one_in(2)};
    std::vector<std::uint8_t> bytes(random.below(round % 10 == 0 ? 200000 : 2000));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random.next());
    const std::string table = format_whole(bytes, layout, detail::format_lines_portable);
    const auto run = convert_memory(as_bytes(table));
    ASSERT_FALSE(run.result.too_long);
    ASSERT_EQ(run.bytes, bytes) << bytes.size() << " bytes, width " << layout.width
                                << (layout.crlf ? ", CR LF" : "") << "; table starts "
                                << literal(table.substr(0, 120));
  }
}

// The largest input for a width makes a table hextab still takes; one more
// byte makes one it refuses. Checked at widths 1 and 3, where the tables
// stay a few MB.
TEST(TableDump, LargestTableIsWithinTheLimit) {
  static_assert(max_table_lines + 1 == max_line_reads);
  for (const std::uint32_t width : {1u, 3u}) {
    for (const bool crlf : {false, true}) {
      const TableLayout layout{width, crlf};
      // A few MB at these widths: the size fits a 32-bit size_t.
      std::vector<std::uint8_t> bytes =
          counting_bytes(static_cast<std::size_t>(max_table_bytes(width)));
      std::string table = format_whole(bytes, layout, detail::format_lines_portable);
      auto run = convert_memory(as_bytes(table));
      EXPECT_FALSE(run.result.too_long) << "width " << width << (crlf ? ", CR LF" : "");
      EXPECT_EQ(run.bytes, bytes) << "width " << width << (crlf ? ", CR LF" : "");

      bytes.push_back(0x5A);
      table = format_whole(bytes, layout, detail::format_lines_portable);
      run = convert_memory(as_bytes(table));
      EXPECT_TRUE(run.result.too_long)
          << "width " << width << (crlf ? ", CR LF" : "") << ", one byte more";
    }
  }
}

}  // namespace
}  // namespace hextab
