// Positions as the Language Server Protocol gives them: a line and a
// character within it, the character counted in the position encoding that
// the client and the server agreed on (UTF-8 code units, bytes, or UTF-16
// code units). The server keeps byte offsets; these convert one line's
// characters to its bytes and back.
//
// A line here is its content, without its line end. The text is UTF-8 (the
// messages that carry it are JSON, which is); a byte that begins no valid
// sequence counts as one character of one unit, so any bytes convert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hextab::lsp {

enum class PositionEncoding { utf8, utf16 };

// The name the protocol gives an encoding ("utf-8", "utf-16"), and back.
std::string_view encoding_name(PositionEncoding encoding);
std::optional<PositionEncoding> encoding_named(std::string_view name);

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

// The length of the UTF-8 sequence that begins at `at` in `bytes`: 1 to 4,
// and 1 for a byte that begins no valid sequence (a stray continuation
// byte, a lead byte whose continuation is missing, an overlong form, a
// surrogate, or past U+10FFFF).
std::size_t sequence_length(std::string_view bytes, std::size_t at);

// The byte of `line` where character `units` begins: past the line's end,
// its end; inside a character (a unit within a UTF-8 sequence, or the second
// half of a surrogate pair), that character's first byte.
std::size_t byte_of_units(std::string_view line, std::uint64_t units, PositionEncoding encoding);

// The units before byte `bytes` of `line`: past its end, the units of the
// whole line; inside a character, the units before it.
std::uint32_t units_of_bytes(std::string_view line, std::size_t bytes, PositionEncoding encoding);

}  // namespace hextab::lsp
