// Line reads and their limit, counted over whole files (generated here).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference_converter.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/line_read_counter.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::convert_memory;

std::string lines(std::size_t count, std::string_view line) {
  std::string text;
  // The spare 200 characters let a short tail, such as a last "AB" or one 99-character piece, be
  // appended to the returned string without moving several megabytes; a longer tail costs a
  // reallocation.
  text.reserve(count * line.size() + 200);
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

TEST(LineReads, LimitEdges) {
  struct Case {
    const char* what;
    std::string file;
    bool too_long;
    std::size_t bytes;
  };
  // Spaces fill a piece without giving a byte, so the case one character shorter still expects
  // 1,999,999 bytes.
  const std::string full_piece(99, ' ');
  // A read takes at most 99 characters, and a file that ends on a line end or a full piece costs
  // one more read to meet its end. So 1,999,990 lines and 9 full pieces make 1,999,999 reads, plus
  // that last one: exactly 2,000,000. A tenth full piece makes 2,000,001, which is refused.
  const Case cases[] = {
      {"1,999,999 lines", lines(1'999'999, "AB\n"), false, 1'999'999},
      {"1,999,999 CR LF lines", lines(1'999'999, "AB\r\n"), false, 1'999'999},
      {"2,000,000 lines", lines(2'000'000, "AB\n"), true, 0},
      {"2,000,000 lines, the last without LF", lines(1'999'999, "AB\n") + "AB", false, 2'000'000},
      {"a 99-character 2,000,000th piece", lines(1'999'999, "AB\n") + full_piece, true, 0},
      {"a 98-character 2,000,000th piece", lines(1'999'999, "AB\n") + full_piece.substr(1), false,
       1'999'999},
      {"a long line filling the last slots", lines(1'999'990, "AB\n") + std::string(99 * 9, 'A'),
       false, 1'999'990},
      {"a long line one character too long", lines(1'999'990, "AB\n") + std::string(99 * 10, 'A'),
       true, 0},
  };
  for (const Case& c : cases) {
    const auto run = convert_memory(as_bytes(c.file));
    EXPECT_EQ(run.result.too_long, c.too_long) << c.what;
    EXPECT_EQ(run.result.read_error, 0) << c.what;
    if (!c.too_long) {
      // Each accepted case lands exactly on the limit, so a count that is off by one fails here
      // even where the file is still accepted.
      EXPECT_EQ(run.result.line_reads, max_line_reads) << c.what;
      EXPECT_EQ(run.bytes.size(), c.bytes) << c.what;
    }
  }
}

TEST(LineReads, CountLikeBoundedReads) {
  struct Case {
    const char* what;
    std::string file;
    std::uint64_t reads;
  };
  // CR LF takes one place in a piece: 98 characters and CR LF make 99, one read, then the read
  // that meets the end gives 2. With 99 characters the line end spills into a piece of its own,
  // giving 3.
  const Case cases[] = {
      {"empty file: the one read that meets the end", "", 1},
      {"one line", "AB\n", 2},
      {"one line without LF", "AB", 1},
      {"98 characters and CR LF fill one slot", std::string(98, 'A') + "\r\n", 2},
      {"99 characters and CR LF fill two", std::string(99, 'A') + "\r\n", 3},
      {"150 characters and LF", std::string(150, 'A') + "\n", 3},
      {"Ctrl-Z ends the reads",
       "AB\n\x1A"
       "CD\nEF\n",
       2},
      {"a CR at the very end", "AB\r", 1},
  };
  for (const Case& c : cases) {
    // Blocks of 1 part every CR from its LF, while 4096 holds each of these files whole; the count
    // must not depend on the split.
    for (const std::size_t block : {1u, 7u, 4096u}) {
      const auto run = convert_memory(as_bytes(c.file), block);
      EXPECT_EQ(run.result.line_reads, c.reads) << c.what << ", blocks of " << block;
      EXPECT_EQ(reference::convert(as_bytes(c.file)).line_reads, static_cast<long>(c.reads))
          << c.what;
    }
  }
}

// What --fix counts its fixed table with: the converter's count, from text
// handed over in stretches split anywhere (a CR LF, or a CR and a Ctrl-Z,
// falling across two).
TEST(LineReads, CounterCountsAsTheConverter) {
  std::vector<std::string> texts = {"",
                                    "AB\n",
                                    "AB",
                                    std::string(98, 'A') + "\r\n",
                                    std::string(99, 'A') + "\r\n",
                                    std::string(99, 'A') + "\r",
                                    std::string(98, 'A') + "\r",
                                    "\r\r\n\r",
                                    "AB\n\x1A"
                                    "CD\n",
                                    std::string(98, 'A') + "\r\x1A\n",
                                    std::string(297, 'A'),
                                    std::string(296, 'A') + "\n"};
  // The fixed seed repeats the same texts and the same random stretches on every run.
  std::mt19937 random(20261225);
  const char alphabet[] = {'A', 'A', 'A', ' ', '\r', '\n', '\r', '\x1A'};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const std::size_t size = random() % 600;
    for (std::size_t at = 0; at < size; ++at) {
      // Long stretches without a line end, so that pieces fill up.
      const std::size_t pick = random() % 40;
      // Picks 0 to 7 index the alphabet and the other 32 give 'A', so 35 in 40 characters are 'A'
      // and one in 40 is an LF.
      text += pick < sizeof alphabet ? alphabet[pick] : 'A';
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::uint64_t expected = convert_memory(as_bytes(text)).result.line_reads;
    // Stretch 0 stands for a new random length of 1 to 50 at each call.
    for (const std::size_t stretch :
         {std::size_t{1}, std::size_t{2}, std::size_t{99}, std::size_t{0}}) {
      LineReadCounter counter;
      const auto bytes = as_bytes(text);
      std::size_t at = 0;
      // An empty text never reaches take, so a counter given nothing must already report the one
      // read that meets the end.
      while (at < bytes.size()) {
        const std::size_t count =
            std::min(bytes.size() - at, stretch != 0 ? stretch : 1 + random() % 50);
        counter.take(bytes.data() + at, count);
        at += count;
      }
      EXPECT_EQ(counter.line_reads(), expected)
          << ::testing::PrintToString(text) << ", stretches of " << stretch;
    }
  }
}

}  // namespace
}  // namespace hextab
