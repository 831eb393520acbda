#include "programs/lsp/positions.hpp"

#include <algorithm>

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
  return length == 4 ? 2 : 1;
}

}  // namespace

std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The smallest and largest second byte each lead allows: no overlong
  // forms, no surrogates, nothing past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (bytes.size() - at < length) return 1;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(static_cast<unsigned char>(bytes[at + i]))) return 1;
  }
  return length;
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
    if (lead != at && lead + sequence_length(line, lead) > at) return lead;
    return at;
  }
  std::size_t at = 0;
  std::uint64_t counted = 0;
  while (at < line.size()) {
    const std::size_t length = sequence_length(line, at);
    counted += units_of(length, encoding);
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
