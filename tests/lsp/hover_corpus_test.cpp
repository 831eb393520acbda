// The hover over each table of the corpus against the bytes hextab writes
// for it: every word's byte at its offset, every line's count and first
// offset, the output's size (see hover_agreement.hpp).
//
// Run with the corpus folder in HEXTAB_CORPUS (hextab_test_uses_corpus):
// without it the program exits 77, which ctest shows as skipped, or fails
// when HEXTAB_REQUIRE_CORPUS=1 asks for the corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_tests.hpp"
#include "hover_agreement.hpp"

namespace hextab::lsp {
namespace {

namespace fs = std::filesystem;

TEST(HoverCorpus, EveryWordOfTheCorpusTablesSaysTheByteHextabWritesAtItsOffset) {
  const std::vector<fs::path> tables = testing::corpus_tables();
  ASSERT_FALSE(tables.empty());
  const fs::path output = fs::temp_directory_path() / ("hextab-hover-" + std::to_string(getpid()));
  std::size_t words = 0;
  for (const fs::path& table : tables) {
    SCOPED_TRACE(table.string());
    const std::string command =
        std::string("'") + HEXTAB_PROGRAM + "' '" + table.string() + "' '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = testing::contents(output);
    words += testing::expect_hovers_agree(
        testing::contents(table), std::vector<std::uint8_t>(written.begin(), written.end()));
  }
  fs::remove(output);
  EXPECT_GT(words, 10000u);
}

}  // namespace
}  // namespace hextab::lsp

int main(int argc, char** argv) {
  return hextab::lsp::testing::corpus_tests_main(argc, argv);
}
