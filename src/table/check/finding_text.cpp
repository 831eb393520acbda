/*
 * Turns bytes and numbers into the short pieces that messages are put together from.
 */
#include "table/check/finding_text.hpp"

#include "table/count_of.hpp"

namespace hextab::check {

std::string hex_byte(std::uint8_t byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

std::string shown_byte(std::uint8_t byte) {
  // The backslash and the quote are escaped themselves, so that neither reads as the start of an
  // escape or the end of a quoted word.
  if (byte == '\\' || byte == '\'') return std::string{'\\', static_cast<char>(byte)};
  if (byte == '\t') return "\\t";
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  return "\\x" + hex_byte(byte);
}

std::string ordinal(std::uint64_t n) {
  // Holds the last two digits: 111 gives 11 and so "th", though its unit is 1, while 101 gives
  // "st".
  const std::uint64_t tens = n % 100;
  const std::uint64_t units = n % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : units == 1               ? "st"
                       : units == 2               ? "nd"
                       : units == 3               ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in where the digits left are a multiple of three: in 1234567 before the 2 (6
    // left) and the 5 (3 left).
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string wrong_byte_count(std::uint64_t bytes, std::uint64_t expected) {
  return "the table gives " + count_of(bytes, "byte", "bytes") + ", not the " +
         std::to_string(expected) + " expected";
}

}  // namespace hextab::check
