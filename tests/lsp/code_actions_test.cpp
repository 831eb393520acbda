// The quick fixes of a range, made from the document's check and the fixes
// of the range's lines alone, against those made from the whole text
// (code_actions_agreement.hpp): random tables of every fixable slip, over
// several blocks, edited at random, with and without --words.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "code_actions_agreement.hpp"

namespace hextab::lsp {
namespace {

// Words a fix mends or leaves, and lines that wrap, with CRs, comments,
// address lines and characters beyond ASCII.
std::string random_table(std::mt19937& random, std::size_t lines) {
  static const std::vector<std::string> words = {"0A",
                                                 "FF",
                                                 "ab",
                                                 "0b",
                                                 "Ab",
                                                 "ABC",
                                                 "1",
                                                 "ABCD",
                                                 "12345678",
                                                 "0x1F",
                                                 "0A,",
                                                 "AB,CD",
                                                 "0A\t1B",
                                                 "é",
                                                 "# c",
                                                 "; c",
                                                 "//",
                                                 "@10",
                                                 "@0",
                                                 "x",
                                                 "1234",
                                                 "00",
                                                 "abcdef0123456789abcdef0123456789"};
  std::string text;
  if (random() % 6 == 0) text += "\xEF\xBB\xBF";
  static const std::vector<std::string> pairs = {"0A", "FF", "ab", "0b"};
  for (std::size_t line = 0; line < lines; ++line) {
    if (random() % 10 == 0) {  // a long line of pairs, which the cut at 99 wraps when indented
      if (random() % 2 == 0) text += " ";
      for (std::size_t i = 0; i < 40 + random() % 30; ++i) {
        text += pairs[random() % pairs.size()] + " ";
      }
      text += "\n";
      continue;
    }
    const std::size_t count = random() % 12 == 0 ? 40 + random() % 20 : random() % 9;
    for (std::size_t i = 0; i < count; ++i) {
      text += words[random() % words.size()];
      text += random() % 15 == 0 ? "  " : " ";
    }
    if (random() % 10 == 0) text += "# trailing";
    text += random() % 5 == 0 ? "\r\n" : "\n";
  }
  if (random() % 3 == 0) text += "ab 0A";  // no final line feed
  return text;
}

struct Case {
  const char* name;
  FixOptions options;
};
const Case cases[] = {{"unsplit", {}},
                      {"words little", {WordOrder::little, false}},
                      {"unsafe", {WordOrder::unsplit, true}}};

TEST(CodeActions, AQuickFixOfARangeIsTheFixTheWholeTextGives) {
  std::mt19937 random(2029);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::size_t compared = 0;
    for (int table = 0; table < 30; ++table) {
      SCOPED_TRACE("table " + std::to_string(table));
      testing::ActionsServer server(each.options);
      server.open(random_table(random, 1 + random() % 60));
      compared += testing::expect_quick_fixes_agree(server, each.options);
    }
    EXPECT_GT(compared, 1000u);
  }
}

TEST(CodeActions, AfterEditsOfATableOfSeveralBlocks) {
  std::mt19937 random(2030);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    testing::ActionsServer server(each.options);
    server.open(random_table(random, 9000));
    ASSERT_GT(server.document().block_count(), 3u);
    const std::vector<std::string> inserted = {"ab ", "\n", "0x1F\n", "", "# c\n", "0A,0B "};
    for (int edit = 0; edit < 6; ++edit) {
      SCOPED_TRACE("edit " + std::to_string(edit));
      const std::size_t size = server.document().size();
      const std::size_t begin = random() % (size + 1);
      server.edit(begin, std::min(size, begin + random() % 5),
                  inserted[random() % inserted.size()]);
      EXPECT_GT(testing::expect_quick_fixes_agree(server, each.options, 211), 0u);
    }
  }
}

}  // namespace
}  // namespace hextab::lsp
