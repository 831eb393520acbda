/*
 * Turns the line and column numbers of findings and fixes into byte offsets, then into JSON
 * ranges. CheckedLines walks the line feeds forward from a remembered line start, so rising line
 * numbers share a single walk. The range and span methods build on that walk, and the JSON helpers
 * leave the position encoding to DocumentText.
 */
#include "programs/lsp/finding_place.hpp"

#include <algorithm>

#include "table/table_text.hpp"

namespace hextab::lsp {

namespace {

// A byte of a line from its 1-based column, kept within the line.
std::size_t byte_at(std::size_t begin, std::uint64_t column, std::size_t end) {
  // Column 0 is taken before the subtraction, which would wrap round. With begin 10 and end 20,
  // column 3 gives 12 and column 50 gives 20.
  if (column == 0) return begin;
  return static_cast<std::size_t>(std::min<std::uint64_t>(begin + (column - 1), end));
}

}  // namespace

std::size_t CheckedLines::begin_of(std::uint64_t line) {
  if (line < line_) {  // a table-wide finding may come after later ones
    line_ = 1;
    begin_ = 0;
  }
  while (line_ < line) {
    const std::size_t line_feed = text_.find('\n', begin_);
    if (line_feed == std::string_view::npos) return text_.size();
    begin_ = line_feed + 1;
    ++line_;
  }
  // The mark is added to the result alone; begin_ stays 0.
  if (line_ == 1 && text_.starts_with(utf_8_byte_order_mark)) {
    return utf_8_byte_order_mark.size();
  }
  return begin_;
}

std::size_t CheckedLines::end_of(std::uint64_t line) {
  const std::size_t begin = begin_of(line);
  return std::min(text_.find('\n', begin), text_.size());
}

ByteRange CheckedLines::range_of(const TextFinding& finding) {
  const std::size_t end_of_line = end_of(finding.line);
  const std::size_t line_begin = begin_of(finding.line);
  const std::size_t begin = byte_at(line_begin, finding.column, end_of_line);
  // An end column before the start gives an empty range, not a reversed one.
  return {begin, std::max(begin, byte_at(line_begin, finding.end_column, end_of_line))};
}

ByteRange CheckedLines::span_of(std::uint64_t line, std::uint64_t column, std::uint64_t length) {
  const std::size_t begin = byte_at(begin_of(line), column, text_.size());
  return {begin, static_cast<std::size_t>(std::min<std::uint64_t>(begin + length, text_.size()))};
}

Json position_json(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

Json range_json(const DocumentText& text, ByteRange range, PositionEncoding encoding) {
  return {{"start", position_json(text.position_of(range.begin, encoding))},
          {"end", position_json(text.position_of(range.end, encoding))}};
}

}  // namespace hextab::lsp
