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

}  // namespace reference
