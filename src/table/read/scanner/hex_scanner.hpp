// The conversion rule: text in, bytes out. Knows nothing of files.
//
// Text is cut into pieces the way the input is read: a piece ends after a
// line feed or after its 99th character. Inside a piece, every pair of
// upper-case hex digits that a separator (space, CR, LF) closes becomes one
// byte; a third digit drops the pair and begins nothing, so a run of 5 or 8
// digits gives the byte of its last two. Any other byte drops the pair, and a
// NUL drops the rest of its piece. Each piece starts afresh: no pair spans a
// cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "table/read/scanner/scan_state.hpp"
#include "table/table_text.hpp"

namespace hextab {

// Room `out` must have for scanning `text_size` characters: at most one byte
// per three characters, plus slack that the fast path writes past the end.
constexpr std::size_t scan_capacity(std::size_t text_size) {
  return text_size / 3 + 72;
}

// Scans the next stretch of text (line ends already as single LFs) and writes
// the bytes it closes to `out`, which has room for scan_capacity(text.size()).
// Returns the number of bytes written.
std::size_t scan_text(std::span<const std::uint8_t> text, ScanState& state, std::uint8_t* out);

// The end of the text closes a pair like a line end would, so a last line
// without its line feed keeps its last byte. Writes at most one byte.
std::size_t finish_text(ScanState& state, std::uint8_t* out);

}  // namespace hextab
