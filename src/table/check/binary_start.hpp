// Whether a table's start looks binary rather than text: a file of bytes
// where a table was named (TABLE and OUT swapped, say), whose words would
// give a flood of findings that tell nothing. Counted over the first
// `window` bytes of the file that are not separators (spaces, CRs, LFs) nor
// the bytes that join pairs in their place (tabs, commas, semicolons: see
// table_text.hpp) (all of it when it is shorter, the bytes after a Ctrl-Z that
// ends the text counted too): NULs and other control bytes (a Ctrl-Z among
// them) are at least one in 16 of them, and 8 at least. Those bytes are
// left out because a fix adds, drops or changes only them, so a fixed table
// looks binary exactly when the table did, and because the text the checker
// sees has lost the CRs before its LFs and the fixer's has not. A UTF-16
// table, whose every other byte is NUL, is told apart before this is asked.
#pragma once

#include <cstdint>
#include <span>

#include "table/table_text.hpp"

namespace hextab {

class BinaryStart {
 public:
  static constexpr std::uint64_t window = 4096;
  static constexpr std::uint64_t fewest = 8;

  // Takes the next bytes of the start, in order; returns whether the window
  // is full.
  bool take(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t c : bytes) {
      if (seen_ == window) break;
      if (is_separator(c) || is_joining_byte(c)) continue;
      ++seen_;
      if (is_control(c)) ++control_;
    }
    return full();
  }
  bool take(std::uint8_t c) { return take({&c, 1}); }

  bool full() const { return seen_ == window; }
  bool looks_binary() const { return control_ >= fewest && control_ * 16 >= seen_; }
  std::uint64_t seen() const { return seen_; }
  std::uint64_t control() const { return control_; }

 private:
  static constexpr bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

  std::uint64_t seen_ = 0;
  std::uint64_t control_ = 0;
};

}  // namespace hextab
