// A slow, plainly written model of the whole conversion, for checking the
// tool against: text-mode reads of at most 99 characters into 100-byte slots,
// then each slot scanned one character at a time. Nothing here is fast or
// shared with the tool.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace reference {

struct Conversion {
  bool too_long = false;  // more than 2,000,000 line reads needed
  long line_reads = 0;    // reads made, the one that met the end included
  std::vector<std::uint8_t> bytes;
};

// Converts the raw bytes of a table file.
Conversion convert(std::span<const std::uint8_t> file);

enum class Utf16 : std::uint8_t { no, little_endian, big_endian };

// Whether a table file is UTF-16 text, judged on its bytes exactly as they
// are stored: a byte order mark, or else over its first line (with the byte
// after its line feed, four bytes at least, 512 at most) a NUL at every
// other offset, the same parity throughout, and not at the others.
Utf16 utf16_of(std::span<const std::uint8_t> file);

}  // namespace reference
