// The diagnostics of each table of the corpus, opened as an editor's text,
// against what hextab-check reports for the file: the same findings in the
// same order, with the codes, severities and messages of --format=json at
// its lines and columns (through UTF-8 positions), and the regions of
// --format=sarif (through UTF-16 positions, as SARIF counts its columns).
//
// Run with the corpus folder in HEXTAB_CORPUS (hextab_test_uses_corpus):
// without it the program exits 77, which ctest shows as skipped, or fails
// when HEXTAB_REQUIRE_CORPUS=1 asks for the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_tests.hpp"
#include "lsp_test_support.hpp"

namespace hextab::lsp {
namespace {

namespace fs = std::filesystem;
using testing::corpus_tables;
using testing::notification;
using testing::reference_lines;
using testing::request;
using testing::served;

std::string output_of(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

std::string check_output(const fs::path& table, const std::string& format) {
  return output_of(std::string("'") + HEXTAB_CHECK_PROGRAM +
                   "' --isolated --all --format=" + format + " '" + table.string() + "'");
}

// The diagnostics that the server pushes for `text`, opened with positions
// in `encoding`.
Json diagnostics_for(const std::string& text, PositionEncoding encoding) {
  const Json offer = {
      {"capabilities",
       {{"general", {{"positionEncodings", {std::string(encoding_name(encoding))}}}}}}};
  const std::vector<Json> sent = served(
      request(1, "initialize", offer) +
      notification("textDocument/didOpen",
                   {{"textDocument", {{"uri", "file:///t"}, {"version", 1}, {"text", text}}}}));
  for (const Json& message : sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      return message.at("params").at("diagnostics");
    }
  }
  return nullptr;
}

struct Place {
  std::uint64_t line, column;  // from 1, as the checker counts them
  bool operator==(const Place&) const = default;
};
// Where a UTF-8 position of `text` is as the checker counts: lines at line
// feeds alone, columns in bytes, the first line's after a byte order mark.
Place checker_place(const std::string& text, const Json& position) {
  const std::size_t offset =
      reference_lines(text).at(position.at("line").get<std::size_t>()).begin +
      position.at("character").get<std::size_t>();
  const std::size_t line_feed = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  const std::size_t line_begin = line_feed == std::string::npos ? 0 : line_feed + 1;
  const std::uint64_t line =
      1 + static_cast<std::uint64_t>(
              std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  const std::size_t bom = line == 1 && text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  return {line, offset - line_begin - bom + 1};
}

// The UTF-16 units of valid UTF-8 text: one for each character, two for
// one of four bytes.
std::uint64_t utf16_units(std::string_view text) {
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(DiagnosticsParity, TheCorpusTablesDiagnosticsAreHextabChecksFindings) {
  std::size_t findings = 0;
  for (const fs::path& table : corpus_tables()) {
    SCOPED_TRACE(table.string());
    std::ifstream in(table, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Json> expected;
    const std::string json = check_output(table, "json");
    std::size_t begin = 0;
    for (std::size_t end; (end = json.find('\n', begin)) != std::string::npos; begin = end + 1) {
      Json line = Json::parse(json.substr(begin, end - begin));
      if (line["type"] == "finding") expected.push_back(std::move(line));
    }
    const Json sarif = Json::parse(check_output(table, "sarif"));
    const Json& results = sarif.at("runs").at(0).at("results");

    const Json utf8 = diagnostics_for(text, PositionEncoding::utf8);
    const Json utf16 = diagnostics_for(text, PositionEncoding::utf16);
    ASSERT_TRUE(utf8.is_array());
    ASSERT_EQ(utf8.size(), expected.size());
    ASSERT_EQ(utf16.size(), results.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].dump());
      const Json& got = utf8[i];
      EXPECT_EQ(got["code"], expected[i]["code"]);
      EXPECT_EQ(got["message"], expected[i]["message"]);
      EXPECT_EQ(got["severity"], expected[i]["severity"] == "warning" ? 2 : 3);
      EXPECT_EQ(got["source"], "hextab");
      EXPECT_EQ(checker_place(text, got["range"]["start"]),
                (Place{expected[i]["line"].get<std::uint64_t>(),
                       expected[i]["column"].get<std::uint64_t>()}));
      // SARIF's region, in UTF-16 units from 1, its endColumn past the end.
      const Json& region = results[i].at("locations").at(0).at("physicalLocation").at("region");
      const Json& range = utf16[i]["range"];
      EXPECT_EQ(range["start"]["line"].get<std::uint64_t>() + 1, region.at("startLine"));
      EXPECT_EQ(range["start"]["character"].get<std::uint64_t>() + 1, region.at("startColumn"));
      // A position stops at its line's end, where SARIF's region of a note
      // after the last character goes one further.
      if (region.contains("endColumn")) {
        const auto line = range["start"]["line"].get<std::size_t>();
        const testing::ReferenceLine bounds = reference_lines(text).at(line);
        const std::uint64_t line_end = utf16_units(
            std::string_view(text).substr(bounds.begin, bounds.content_end - bounds.begin));
        EXPECT_EQ(range["end"]["line"], line);
        EXPECT_EQ(range["end"]["character"],
                  std::min(region.at("endColumn").get<std::uint64_t>() - 1, line_end));
      }
      ++findings;
    }
  }
  EXPECT_GT(findings, 0u);  // the corpus has tables with findings
}

}  // namespace
}  // namespace hextab::lsp

int main(int argc, char** argv) {
  return hextab::lsp::testing::corpus_tests_main(argc, argv);
}
