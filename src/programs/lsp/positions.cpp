/*
 * Converts between protocol characters and bytes by stepping over whole UTF-8 sequences, so
 * neither direction splits a character. UTF-8 offsets need only a look back of up to three bytes;
 * UTF-16 ones are counted from the line's start.
 */
#include "programs/lsp/positions.hpp"

#include <algorithm>

#include "table/utf8.hpp"

namespace hextab::lsp {

std::string_view encoding_name(PositionEncoding encoding) {
  return encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16";
}

std::optional<PositionEncoding> encoding_named(std::string_view name) {
  if (name == "utf-8") return PositionEncoding::utf8;
  if (name == "utf-16") return PositionEncoding::utf16;
  return std::nullopt;
}

namespace {

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The units of one character of `length` bytes.
std::uint32_t units_of(std::size_t length, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) return static_cast<std::uint32_t>(length);
  // Four bytes encode a code point above U+FFFF, which UTF-16 writes as a surrogate pair.
  return length == 4 ? 2 : 1;
}

}  // namespace

// At least 1, so the loops that step by it always advance.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  // A byte that is not part of valid UTF-8 stands alone.
  return std::max<std::size_t>(1, utf8::sequence_at(bytes, at));
}

std::size_t byte_of_units(std::string_view line, std::uint64_t units, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) {
    std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(units, line.size()));
    // Inside a character when a lead byte up to 3 bytes back reaches past it.
    std::size_t lead = at;
    while (lead > 0 && at - lead < 3 && lead < line.size() &&
           is_continuation(static_cast<unsigned char>(line[lead]))) {
      --lead;
    }
    // In a line of the two bytes C3 A9, unit 1 steps back to 0, whose sequence ends at 2, past 1,
    // so 0 is returned. After stray continuation bytes nothing reaches past `at`, and it stands.
    if (lead != at && lead + sequence_length(line, lead) > at) return lead;
    return at;
  }
  std::size_t at = 0;
  std::uint64_t counted = 0;
  while (at < line.size()) {
    const std::size_t length = sequence_length(line, at);
    counted += units_of(length, encoding);
    // With "a" and then a 4-byte character, unit 2 is inside the pair: the count goes from 1 to 3,
    // and byte 1 is returned.
    if (counted > units) break;
    at += length;
  }
  return at;
}

std::uint32_t units_of_bytes(std::string_view line, std::size_t bytes, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) {
    return static_cast<std::uint32_t>(byte_of_units(line, bytes, encoding));
  }
  const std::size_t end = std::min(bytes, line.size());
  std::size_t at = 0;
  std::uint32_t units = 0;
  while (at < end) {
    const std::size_t length = sequence_length(line, at);
    if (at + length > end) break;
    units += units_of(length, encoding);
    at += length;
  }
  return units;
}

}  // namespace hextab::lsp
