// The hover's bytes against the converter's output for the same text: every
// word hovered in the order of the text says the byte at the offset where
// the output has it, or gives none and names where the next one lands, and
// every line says its count and first offset; together they are the whole
// output, and each says the output's size. A word at which a warning begins
// tells it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "programs/lsp/hover.hpp"
#include "table/check/text_check.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp::testing {

// The findings of `text` by line, as check_text gives them over the whole
// text.
class FindingsByLine {
 public:
  explicit FindingsByLine(std::string_view text) {
    const TextCheck checked =
        check_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    for (const TextFinding& finding : checked.findings) by_line_[finding.line].push_back(finding);
  }
  LineFindings lookup() const {
    return [this](std::uint64_t line) {
      const auto found = by_line_.find(line);
      return found == by_line_.end() ? std::vector<TextFinding>() : found->second;
    };
  }

 private:
  std::map<std::uint64_t, std::vector<TextFinding>> by_line_;
};

// Hovers every word of `text` and the end of every line (of those whose
// number `hovered_line` accepts: all by default; the offsets of the others
// are taken from their line's hover) and checks them against `output`,
// what hextab writes for the text. Returns the words hovered.
template <typename Accept>
std::size_t expect_hovers_agree(const std::string& text, const std::vector<std::uint8_t>& output,
                                Accept hovered_line) {
  const DocumentText document(text);
  TableBytes counts;
  const FindingsByLine findings(text);
  const LineFindings lookup = findings.lookup();
  std::uint64_t written = 0;  // bytes of the output the hovers have accounted for
  std::size_t words = 0;
  std::uint64_t line = 1;
  bool bom = text.starts_with(utf_8_byte_order_mark);
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end;
    SCOPED_TRACE("line " + std::to_string(line) + ": " + text.substr(begin, end - begin));
    const std::optional<HoverText> whole = hover_at(document, counts, end, lookup);
    if (!whole) {
      ADD_FAILURE() << "no hover at the end of the line";
      return words;
    }
    EXPECT_EQ(whole->total, output.size());
    EXPECT_EQ(whole->offset, written);
    if (hovered_line(line)) {
      std::uint64_t given = 0;
      for (std::size_t at = begin + (bom ? 3 : 0); at < end; ++at) {
        if (is_separator(static_cast<std::uint8_t>(text[at]))) continue;
        const std::optional<HoverText> hover = hover_at(document, counts, at, lookup);
        ++words;
        if (!hover) {
          ADD_FAILURE() << "no hover at " << at;
          return words;
        }
        SCOPED_TRACE("word at " + std::to_string(at) + ": " + hover->markdown);
        EXPECT_LE(hover->begin, at);
        EXPECT_GT(hover->end, at);
        EXPECT_EQ(hover->total, output.size());
        EXPECT_EQ(hover->offset, written + given);
        EXPECT_LE(hover->count, 1u);
        if (hover->count == 1 && hover->offset < output.size()) {
          EXPECT_EQ(hover->byte, output[static_cast<std::size_t>(hover->offset)]);
        }
        // A finding that begins at the word is told with it.
        const std::uint64_t column = hover->begin - begin - (bom ? 3 : 0) + 1;
        for (const TextFinding& finding : lookup(line)) {
          if (finding.column == column && finding.severity == Severity::warning) {
            EXPECT_NE(hover->markdown.find(finding.message), std::string::npos) << finding.code;
          }
        }
        given += hover->count;
        at = hover->end;  // the next word begins past this one's end
      }
      EXPECT_EQ(given, whole->count);
    }
    written += whole->count;
    bom = false;
    ++line;
    begin = end + 1;
  }
  EXPECT_EQ(written, output.size());
  return words;
}

inline std::size_t expect_hovers_agree(const std::string& text,
                                       const std::vector<std::uint8_t>& output) {
  return expect_hovers_agree(text, output, [](std::uint64_t) { return true; });
}

}  // namespace hextab::lsp::testing
