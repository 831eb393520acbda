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

namespace hextab::lsp {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CodeActionsCorpus, EveryRangesQuickFixesAreThoseOfTheWholeText) {
  std::vector<fs::path> tables;
  for (const fs::directory_entry& entry : fs::directory_iterator(std::getenv("HEXTAB_CORPUS"))) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.starts_with(".") && !name.ends_with(".md")) {
      tables.push_back(entry.path());
    }
  }
  std::sort(tables.begin(), tables.end());
  ASSERT_FALSE(tables.empty());
  const FixOptions options[] = {{}, {WordOrder::little, false}, {WordOrder::unsplit, true}};
  std::size_t compared = 0;
  for (const fs::path& table : tables) {
    for (const FixOptions& each : options) {
      SCOPED_TRACE(table.filename().string() + (each.words == WordOrder::little ? " --words" : "") +
                   (each.unsafe ? " --unsafe-fixes" : ""));
      testing::ActionsServer server(each);
      server.open(contents(table));
      compared += testing::expect_quick_fixes_agree(server, each);
    }
  }
  // Some of the corpus tables have findings that a fix mends.
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace hextab::lsp

int main(int argc, char** argv) {
  const char* corpus = std::getenv("HEXTAB_CORPUS");
  if (corpus == nullptr || !std::filesystem::is_directory(corpus)) {
    const char* required = std::getenv("HEXTAB_REQUIRE_CORPUS");
    std::fprintf(stderr, "no corpus folder in HEXTAB_CORPUS\n");
    return required != nullptr && std::string(required) == "1" ? 1 : 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
