// The UTF-8 that reports and the language server read: where a sequence of
// valid UTF-8 ends, and how many UTF-16 code units a line's bytes are, which
// is how SARIF and editors count columns. Names and lines are as stored, and
// may be any bytes: a byte that is not part of valid UTF-8 stands alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hextab::utf8 {

// Length of the UTF-8 sequence at `at` (within `text`), or 0 when it is not
// one: an overlong form, a surrogate, a code point past U+10FFFF or a
// sequence cut short are none.
std::size_t sequence_at(std::string_view text, std::size_t at);

// A count of UTF-16 code units along one line, kept between calls: columns
// come mostly in the order of the line, and the count goes on from where it
// stood, so that a line of many findings is walked about once. One a place
// that is counted (the start of a region, its end...).
class Utf16Columns {
 public:
  // The column (from 1, in UTF-16 code units) of the byte column `column`
  // (from 1) of the line `line_number`, as a consumer counts it: over the
  // line decoded as UTF-8, a byte that is not UTF-8 counting as one unit,
  // and so does each byte past the end of `line` (all of them when there is
  // no line), which is ASCII but in a line longer than what was handed over
  // of it. A column inside a character is the one after it: a region holds
  // whole characters.
  std::uint64_t column_of(std::optional<std::string_view> line, std::uint64_t line_number,
                          std::uint64_t column);

 private:
  std::uint64_t line_ = 0;
  std::uint64_t byte_ = 0;   // from 0
  std::uint64_t units_ = 0;  // before byte_
};

}  // namespace hextab::utf8
