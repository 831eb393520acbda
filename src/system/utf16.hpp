// UTF-16 to UTF-8 and back, for names: Windows keeps them in UTF-16, the
// tool in UTF-8. A Windows name may hold a surrogate that has no partner;
// such a unit gets a three-byte sequence of its own, so that every name
// comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace hextab {

inline std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t c = text[at];
    if (c >= 0xD800 && c < 0xDC00 && at + 1 < text.size()) {
      const char32_t low = text[at + 1];
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads what utf8_from_utf16() writes. A byte that does not fit (a stray
// continuation byte, a sequence cut short or longer than it needs to be)
// reads as U+FFFD, and the bytes after it are read afresh.
inline std::u16string utf16_from_utf8(std::string_view text) {
  constexpr char16_t replacement = 0xFFFD;
  std::u16string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    int continuations = 0;
    char32_t c = lead;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      continue;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      c = lead & 0x1Fu, continuations = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      c = lead & 0x0Fu, continuations = 2;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      c = lead & 0x07u, continuations = 3;
    } else {
      out += replacement;
      continue;
    }
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};  // else too long a form
    const int length = continuations;
    for (; continuations > 0 && at < text.size(); --continuations, ++at) {
      const auto next = static_cast<unsigned char>(text[at]);
      if ((next & 0xC0) != 0x80) break;
      c = c << 6 | (next & 0x3Fu);
    }
    if (continuations > 0 || c < least[length] || c > 0x10FFFF) {
      out += replacement;
    } else if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace hextab
