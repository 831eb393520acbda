/*
 * Checks a UTF-8 sequence by the ranges its lead byte allows, and uses its length to turn byte
 * columns into UTF-16 ones. The running count goes on only for the same line number and a place
 * not behind the last; otherwise it restarts from the line's first byte.
 */
#include "table/utf8.hpp"

#include <algorithm>

namespace hextab::utf8 {

std::size_t sequence_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  // Only the second byte has the narrowed range: E0 80 80 fails because 80 is below A0.
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

std::uint64_t Utf16Columns::column_of(std::optional<std::string_view> line,
                                      std::uint64_t line_number, std::uint64_t column) {
  if (!line) return column;
  const std::uint64_t byte = column - 1;
  if (line_ != line_number || byte_ > byte) {
    line_ = line_number;
    byte_ = 0;
    units_ = 0;
  }
  const std::string_view text = *line;
  while (byte_ < byte) {
    if (byte_ >= text.size()) {
      units_ += byte - byte_;
      byte_ = byte;
      break;
    }
    const std::size_t length =
        std::max<std::size_t>(1, sequence_at(text, static_cast<std::size_t>(byte_)));
    // Past U+FFFF, a surrogate pair.
    units_ += length == 4 ? 2 : 1;
    // This may step past `byte`: for C3 A9 at the line's start, columns 2 and 3 both give 2.
    byte_ += length;
  }
  return units_ + 1;
}

}  // namespace hextab::utf8
