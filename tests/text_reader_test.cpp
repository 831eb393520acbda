// Reading the input as text: line ends and Ctrl-Z, whatever the read sizes.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "table/read/text_reader.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::literal;
using testing::MemorySource;

std::string read_all(std::string_view file, std::size_t block_size, std::size_t read_size) {
  MemorySource source(as_bytes(file), read_size);
  TextReader reader(source, block_size);
  std::string text;
  for (auto part = reader.next(); !part.empty(); part = reader.next()) {
    text.append(reinterpret_cast<const char*>(part.data()), part.size());
  }
  EXPECT_EQ(reader.failure(), 0);
  return text;
}

TEST(TextReader, AppliesTheTextRulesWhereverReadsEnd) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
  };
  const Case cases[] = {
      {"CR LF reads as LF", "AB\r\nCD\r\n", "AB\nCD\n"},
      {"a lone CR stays", "AB\rCD", "AB\rCD"},
      {"a CR as the last byte stays", "AB\r", "AB\r"},
      {"CR CR LF keeps the first CR", "A\r\r\nB", "A\r\nB"},
      {"LF CR stays", "A\n\rB", "A\n\rB"},
      {"Ctrl-Z first: no text",
       "\x1A"
       "AB\n",
       ""},
      {"Ctrl-Z ends the text",
       "AB\n\x1A"
       "CD\n\x1A",
       "AB\n"},
      {"a CR before Ctrl-Z stays", "AB\r\x1A\n", "AB\r"},
      {"only CRs", "\r\r\r", "\r\r\r"},
      {"NUL and high bytes pass", std::string("\0\xFF\x80\n", 4), std::string("\0\xFF\x80\n", 4)},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {1u, 2u, 3u, 5u, 4096u}) {
      for (const std::size_t read : {1u, 2u, 3u, 4096u}) {
        EXPECT_EQ(literal(read_all(c.file, block, read)), literal(c.text))
            << c.what << ", blocks of " << block << ", reads of " << read;
      }
    }
  }
}

// A table whose size is known is read into a block of whole pages that
// holds it and one byte more (so the first read takes all of it), never
// into more than the default block.
TEST(TextReader, SizesABlockForATableOfKnownSize) {
  constexpr std::uint64_t sizes[] = {0,      1,      96,     4095,   4096,    4097,
                                     262142, 262143, 262144, 262145, 1u << 30};
  for (const std::uint64_t size : sizes) {
    const std::size_t block = TextReader::block_size_for(size);
    EXPECT_EQ(block % 4096, 0u) << size;
    EXPECT_LE(block, TextReader::default_block_size) << size;
    if (size < TextReader::default_block_size) {
      EXPECT_GT(block, size) << size;
      EXPECT_LE(block, size + 4096) << size;
    } else {
      EXPECT_EQ(block, TextReader::default_block_size) << size;
    }
  }
}

TEST(TextReader, JoinsCrLfSplitAcrossEveryRefill) {
  // Each CR LF falls across a refill at some block size.
  std::string file;
  std::string text;
  for (int i = 0; i < 50; ++i) {
    const std::string line(static_cast<std::size_t>(i % 7), 'A');
    file += line + "\r\n";
    text += line + "\n";
  }
  for (std::size_t block = 1; block <= 12; ++block) {
    EXPECT_EQ(literal(read_all(file, block, SIZE_MAX)), literal(text)) << "blocks of " << block;
  }
}

TEST(TextReader, WithTwoBlocksKeepsTheStretchBeforeWhileReadingTheNext) {
  // Blocks that end in a held CR, or give no text at all, are read again
  // into the same block: never into the one still in use.
  const std::string file = "0A\r\r\n\r\n1B 2C\r\n\r\r\r\n3D\n\r\n\r\n4E";
  for (std::size_t block = 1; block <= 9; ++block) {
    MemorySource source(as_bytes(file));
    TextReader reader(source, block, TextReader::Blocks::two);
    std::span<const std::uint8_t> before;
    std::string before_text;
    std::string text;
    for (auto part = reader.next(); !part.empty(); part = reader.next()) {
      EXPECT_EQ(literal(std::string(before.begin(), before.end())), literal(before_text))
          << "blocks of " << block << ", after " << literal(text);
      before = part;
      before_text.assign(part.begin(), part.end());
      text += before_text;
    }
    EXPECT_EQ(literal(text), literal("0A\r\n\n1B 2C\n\r\r\n3D\n\n\n4E")) << "blocks of " << block;
  }
}

class FailingSource final : public ByteSource {
 public:
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    if (calls_++ == 0 && capacity > 0) {
      buffer[0] = 'A';
      return {1, 0};
    }
    return {0, 21};  // EISDIR on Linux; any errno will do
  }

 private:
  int calls_ = 0;
};

TEST(TextReader, ReportsAFailedReadAndStops) {
  FailingSource source;
  TextReader reader(source, 16);
  auto part = reader.next();
  while (!part.empty()) part = reader.next();
  EXPECT_EQ(reader.failure(), 21);
  EXPECT_TRUE(reader.next().empty());
}

}  // namespace
}  // namespace hextab
