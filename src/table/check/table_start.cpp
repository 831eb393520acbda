/*
 * Builds the message for a table settled as binary or UTF-16 from what the two detectors counted
 * or told.
 */
#include "table/check/table_start.hpp"

namespace hextab::check {

std::string TableStart::binary_text() const {
  return "the table looks binary, not text: " + std::to_string(binary_.control()) +
         " of its first " + std::to_string(binary_.seen()) +
         " bytes are NULs or control bytes; are TABLE and OUT swapped?";
}

// Any order but little_endian reads as big-endian here, even Utf16Order::none, so call it only
// once settle() has returned utf_16.
std::string TableStart::utf_16_text() const {
  return std::string("the table is UTF-16 (") +
         (utf_16_.order() == Utf16Order::little_endian ? "little-endian" : "big-endian") +
         ") text, and hextab reads bytes: the NUL in every other byte drops the "
         "rest of each line read; save it as UTF-8 or ASCII (PowerShell 5.1's > "
         "writes UTF-16: use Out-File -Encoding ascii)";
}

}  // namespace hextab::check
