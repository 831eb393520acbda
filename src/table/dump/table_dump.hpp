// Formatting bytes as a table that hextab turns back into exactly those
// bytes: upper-case pairs, one space between pairs, `width` pairs a line,
// and a line end after every line, the last included. Knows nothing of files.
//
//   bytes 0A 1B 2C 3D 4E, width 2:  "0A 1B\n2C 3D\n4E\n"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"

namespace hextab {

inline constexpr std::uint32_t default_table_width = 16;
inline constexpr std::uint32_t max_table_width = 32;

// Lines a table may have: one of hextab's line reads is the one that meets
// the end of the table. Every line here (at most 32 pairs, 96 characters
// with its CR LF) is one line read.
inline constexpr std::uint64_t max_table_lines = max_line_reads - 1;
static_assert(3 * max_table_width <= longest_whole_line,
              "a line of the widest table is read whole");

struct TableLayout {
  std::uint32_t width = default_table_width;  // pairs a line, 1 to max_table_width
  bool crlf = false;                          // CR LF line ends, else LF
};

// The most bytes a table of `width` pairs a line can hold.
constexpr std::uint64_t max_table_bytes(std::uint32_t width) {
  return max_table_lines * width;
}

// Characters of the table for `size` bytes.
constexpr std::uint64_t table_size(std::uint64_t size, TableLayout layout) {
  const std::uint64_t lines = (size + layout.width - 1) / layout.width;
  return 3 * size + (layout.crlf ? lines : 0);
}

namespace detail {

// Formats `lines` whole lines of `layout.width` bytes each, reading only
// those bytes, and returns the characters written. It may write up to
// line_slack bytes past them.
using LineFormatter = std::size_t (*)(const std::uint8_t* bytes, std::size_t lines,
                                      TableLayout layout, std::uint8_t* out);
inline constexpr std::size_t line_slack = 48;

std::size_t format_lines_portable(const std::uint8_t* bytes, std::size_t lines, TableLayout layout,
                                  std::uint8_t* out);
// 16 bytes at a time with byte shuffles (SSSE3); nullptr where there is none.
LineFormatter vector_line_formatter();

}  // namespace detail

// Formats bytes handed over in blocks split anywhere; a line may span blocks.
class TableFormatter {
 public:
  // `layout.width` must be 1 to max_table_width.
  explicit TableFormatter(TableLayout layout);
  TableFormatter(TableLayout layout, detail::LineFormatter lines);

  // Room `out` must have for formatting `size` bytes, or for finish() (0).
  static constexpr std::size_t capacity(std::size_t size) {
    return 4 * size + 4 + detail::line_slack;
  }

  // Writes the table text of the next `bytes` to `out`, which has room for
  // capacity(bytes.size()); returns the number of characters written.
  std::size_t format(std::span<const std::uint8_t> bytes, std::uint8_t* out);

  // Ends a line left open by the last block; returns the characters written.
  std::size_t finish(std::uint8_t* out);

 private:
  std::uint8_t* add_line_end(std::uint8_t* out) const;

  TableLayout layout_;
  detail::LineFormatter lines_;
  std::uint32_t column_ = 0;  // pairs on the line begun so far
};

}  // namespace hextab
