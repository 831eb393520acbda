// Where a finding of check_text, or a fix of its line, lies in a document's
// text: bytes from the line and the columns the checker gives, as it counts
// lines (from 1, at line feeds alone: a lone CR ends a line for the editor,
// not for the table; columns of the first line after a UTF-8 byte order
// mark), and those bytes as a range in the agreed position encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programs/lsp/document_text.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"
#include "table/check/text_check.hpp"

namespace hextab::lsp {

struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// The lines of a text as the checker counts them, for places asked in the
// order of the text (an earlier one costs a walk from the start).
class CheckedLines {
 public:
  explicit CheckedLines(std::string_view text) : text_(text) {}

  // The first byte of line `line` (the first line's after a UTF-8 byte
  // order mark); past the last line, the text's end.
  std::size_t begin_of(std::uint64_t line);
  // Where line `line` ends: its line feed, or the text's end.
  std::size_t end_of(std::uint64_t line);

  // The bytes a finding is about, from its column to its end column, kept
  // within its line.
  ByteRange range_of(const TextFinding& finding);
  // The bytes of `length` from `column` (from 1) of line `line`, as a fix
  // names them: kept within the text, not the line (a wrap's span may hold
  // the line end).
  ByteRange span_of(std::uint64_t line, std::uint64_t column, std::uint64_t length);

 private:
  std::string_view text_;
  std::uint64_t line_ = 1;
  std::size_t begin_ = 0;
};

Json position_json(Position position);
// {"start": ..., "end": ...} of `range` in `text`.
Json range_json(const DocumentText& text, ByteRange range, PositionEncoding encoding);

}  // namespace hextab::lsp
