/*
 * Turns stored bytes into JSON text. string() walks its input one UTF-8 sequence at a time and
 * reports through a flag when a byte had to be replaced; name() reads that flag to decide whether
 * the exact bytes must follow through base64(). Nothing is kept between calls.
 */
#include "programs/report/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "table/utf8.hpp"

namespace hextab::json {

std::string string(std::string_view text, bool* lossy) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8::sequence_at(text, at);
    // Only this one byte is passed over, so a valid sequence right after it still comes through
    // whole.
    if (length == 0) {
      json += "\\ufffd";
      if (lossy != nullptr) *lossy = true;
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text, at, length);
    }
    at += length;
  }
  return json + "\"";
}

// `role` goes in unescaped, so it must hold nothing that JSON would need escaped.
std::string name(std::string_view role, std::string_view name) {
  bool lossy = false;
  std::string json = "\"";
  json.append(role).append("\":").append(string(name, &lossy));
  if (lossy)
    json.append(",\"").append(role).append("_base64\":\"").append(base64(name)).append("\"");
  return json;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // A short last group is padded with zero bits: the single byte "M" (0x4d) makes group
      // 0x4d0000, whose first two digits are T and Q; i <= count fails from there, giving "TQ==".
      text += i <= count ? digits[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

}  // namespace hextab::json
