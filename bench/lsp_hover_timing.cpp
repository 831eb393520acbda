// The language server's hover on the largest table the format allows
// (1,999,999 lines of 32 pairs: 192 MB), in rounds: the first hover with
// nothing counted, which counts the bytes of every block before the place;
// a hover after it, its blocks counted; the first hover after a change of
// one character in the middle of the table (typed, then deleted), the
// counts kept; and what a word that may have a finding costs beyond that:
// the findings of its line, which the checker finds by checking the text
// as far as that line. At the start, the middle and the end of the table.
// Prints the medians.
//   hextab_lsp_hover_timing [LINES [ROUNDS]]   (1999999 and 7 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lsp_timing.hpp"
#include "programs/lsp/hover.hpp"

namespace {

using namespace hextab::lsp;
using namespace hextab::lsp::bench;

std::string table_of(std::size_t lines) {
  std::string text;
  text.reserve(lines * 96);
  for (std::size_t line = 0; line < lines; ++line) {
    for (int pair = 0; pair < 32; ++pair) {
      const auto value = static_cast<unsigned>((line * 32 + static_cast<std::size_t>(pair)) * 37);
      text += "0123456789ABCDEF"[(value >> 4) & 15];
      text += "0123456789ABCDEF"[value & 15];
      text += pair == 31 ? '\n' : ' ';
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1999999;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string table = table_of(lines);
  DocumentText text(table);
  std::printf("hover on a table of %zu lines (%zu bytes), %d rounds\n", lines, table.size(),
              rounds);
  const LineFindings none = [](std::uint64_t) { return std::vector<hextab::TextFinding>(); };
  const LineFindings checked = [&text](std::uint64_t line) { return findings_on_line(text, line); };
  const struct {
    const char* name;
    std::size_t offset;
  } places[] = {
      {"start", 4}, {"middle", table.size() / 2 / 96 * 96 + 4}, {"end", table.size() - 92}};
  std::uint64_t seen = 0;
  for (const auto& place : places) {
    std::vector<double> first, again, edited, with_findings;
    for (int round = 0; round < rounds; ++round) {
      TableBytes bytes;
      auto start = Clock::now();
      seen += hover_at(text, bytes, place.offset, none)->offset;
      first.push_back(milliseconds_since(start));
      start = Clock::now();
      seen += hover_at(text, bytes, place.offset + 3, none)->offset;
      again.push_back(milliseconds_since(start));
      // A pair typed on a line of the middle, where no place hovered lies.
      const std::size_t middle = table.size() / 2 / 96 * 96 + 48;
      text.replace(middle, middle, "0A ");
      bytes.forget();
      start = Clock::now();
      seen += hover_at(text, bytes, place.offset, none)->offset;
      edited.push_back(milliseconds_since(start));
      text.replace(middle, middle + 3, "");
      bytes.forget();
      const std::uint64_t line = place.offset / 96 + 1;
      start = Clock::now();
      seen += findings_on_line(text, line).size() + 1;
      with_findings.push_back(milliseconds_since(start));
    }
    std::printf(
        "  %-6s first, nothing counted %.2f ms, then %.3f ms; first after a change %.3f ms; the "
        "findings of its line %.2f ms\n",
        place.name, median(first), median(again), median(edited), median(with_findings));
  }
  return seen == 0;
}
