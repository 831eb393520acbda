// WholeLineWriter: every write ends where a piece ends, holds at most what a
// pipe keeps whole unless one piece is longer, and the bytes come out in
// order, each once.
#include "programs/report/whole_lines.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace hextab {
namespace {

constexpr std::size_t whole = WholeLineWriter::whole_write;

// A piece of `size` bytes: lines of letters, each ending in a line feed.
std::string piece(std::size_t size, char letter) {
  std::string text(size, letter);
  for (std::size_t at = 59; at < size; at += 60) text[at] = '\n';
  text.back() = '\n';
  return text;
}

struct Case {
  const char* name;
  std::vector<std::size_t> sizes;
  // The pieces that each write holds, by their place in `sizes`.
  std::vector<std::vector<std::size_t>> writes;
};

TEST(WholeLineWriter, WritesEndWherePiecesEnd) {
  const Case cases[] = {
      {"small pieces gathered", {100, 200, 300}, {{0, 1, 2}}},
      {"exactly what a pipe keeps", {whole - 100, 100}, {{0, 1}}},
      {"one byte over goes into the next write", {whole - 100, 101}, {{0}, {1}}},
      {"one piece of exactly 4096", {whole}, {{0}}},
      {"a long piece alone, the held ones before it", {10, whole + 1, 20}, {{0}, {1}, {2}}},
      {"many findings", {1000, 1000, 1000, 1000, 1000, 97, 4000}, {{0, 1, 2, 3}, {4, 5}, {6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> written;
    WholeLineWriter writer([&](std::string_view bytes) {
      written.emplace_back(bytes);
      return 0;
    });
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      pieces.push_back(piece(c.sizes[i], static_cast<char>('a' + i)));
      writer.put(pieces.back());
    }
    EXPECT_EQ(writer.flush(), 0);
    ASSERT_EQ(written.size(), c.writes.size());
    for (std::size_t w = 0; w < written.size(); ++w) {
      std::string expected;
      for (const std::size_t i : c.writes[w]) expected += pieces[i];
      EXPECT_EQ(written[w], expected) << "write " << w;
      EXPECT_EQ(written[w].back(), '\n');
      if (c.writes[w].size() > 1) {
        EXPECT_LE(written[w].size(), whole);
      }
    }
  }
}

// Where each line feed goes out as CR LF, 4096 bytes as written hold fewer
// as given: 64 lines of 64 bytes (4096, 4160 written) take two writes.
TEST(WholeLineWriter, CountsTheBytesAsWritten) {
  std::vector<std::size_t> sizes;
  WholeLineWriter writer(
      [&](std::string_view bytes) {
        sizes.push_back(bytes.size());
        return 0;
      },
      2);
  const std::string line = std::string(63, 'a') + "\n";
  for (int i = 0; i < 64; ++i) writer.put(line);
  EXPECT_EQ(writer.flush(), 0);
  // 63 lines take 4095 bytes as written; the 64th goes out in a second write.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{63 * 64, 64}));
}

TEST(WholeLineWriter, NothingAfterAFailedWrite) {
  int calls = 0;
  WholeLineWriter writer([&](std::string_view) {
    ++calls;
    return EPIPE;
  });
  writer.put(piece(3000, 'a'));
  writer.put(piece(3000, 'b'));  // the first goes out, and fails
  writer.put(piece(5000, 'c'));
  EXPECT_EQ(writer.flush(), EPIPE);
  EXPECT_EQ(calls, 1);
}

TEST(WholeLineWriter, FlushWithNothingHeldWritesNothing) {
  int calls = 0;
  WholeLineWriter writer([&](std::string_view) {
    ++calls;
    return 0;
  });
  EXPECT_EQ(writer.flush(), 0);
  writer.put("a\n");
  EXPECT_EQ(writer.flush(), 0);
  EXPECT_EQ(writer.flush(), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace hextab
