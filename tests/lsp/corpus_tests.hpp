// What the language server's test programs over the corpus share (they run
// with the corpus folder in HEXTAB_CORPUS, hextab_test_uses_corpus): its
// tables, and their main. Apart from lsp_test_support.hpp, which the fuzz
// targets include without GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hextab::lsp::testing {

// The tables of the corpus folder in HEXTAB_CORPUS, in order: its files but
// the hidden ones and its notes (.md).
inline std::vector<std::filesystem::path> corpus_tables() {
  std::vector<std::filesystem::path> tables;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(std::getenv("HEXTAB_CORPUS"))) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.starts_with(".") && !name.ends_with(".md")) {
      tables.push_back(entry.path());
    }
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

// The bytes of a table of the corpus, as stored.
inline std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main of a test program over the corpus: without the folder in
// HEXTAB_CORPUS it exits 77, which ctest shows as skipped, or 1 when
// HEXTAB_REQUIRE_CORPUS=1 asks for the corpus; with it, it runs the tests.
inline int corpus_tests_main(int argc, char** argv) {
  const char* corpus = std::getenv("HEXTAB_CORPUS");
  if (corpus == nullptr || !std::filesystem::is_directory(corpus)) {
    const char* required = std::getenv("HEXTAB_REQUIRE_CORPUS");
    std::fprintf(stderr, "no corpus folder in HEXTAB_CORPUS\n");
    return required != nullptr && std::string(required) == "1" ? 1 : 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace hextab::lsp::testing
