// The quick fixes of ranges all over each table of the corpus, opened as an
// editor's text, against those made from the whole text
// (code_actions_agreement.hpp), with and without --words and the unsafe
// fixes.
//
// Run with the corpus folder in HEXTAB_CORPUS (hextab_test_uses_corpus):
// without it the program exits 77, which ctest shows as skipped, or fails
// when HEXTAB_REQUIRE_CORPUS=1 asks for the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code_actions_agreement.hpp"
#include "corpus_tests.hpp"

namespace hextab::lsp {
namespace {

namespace fs = std::filesystem;

TEST(CodeActionsCorpus, EveryRangesQuickFixesAreThoseOfTheWholeText) {
  const std::vector<fs::path> tables = testing::corpus_tables();
  ASSERT_FALSE(tables.empty());
  const FixOptions options[] = {{}, {WordOrder::little, false}, {WordOrder::unsplit, true}};
  std::size_t compared = 0;
  for (const fs::path& table : tables) {
    for (const FixOptions& each : options) {
      SCOPED_TRACE(table.filename().string() + (each.words == WordOrder::little ? " --words" : "") +
                   (each.unsafe ? " --unsafe-fixes" : ""));
      testing::ActionsServer server(each);
      server.open(testing::contents(table));
      compared += testing::expect_quick_fixes_agree(server, each);
    }
  }
  // Some of the corpus tables have findings that a fix mends.
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace hextab::lsp

int main(int argc, char** argv) {
  return hextab::lsp::testing::corpus_tests_main(argc, argv);
}
