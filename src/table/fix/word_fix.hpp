// The fix of one word of a data line, and what the line fixer asks of a
// word: whether it is a pair, a clean one, and whether the converter's cut
// drops the pair that ends where it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/fix/fixes.hpp"

namespace hextab {

// The text that replaces one word (a run of bytes that are not space, CR or
// LF) of a data line, when it is one of the word fixes; nothing for a clean
// pair and for every word whose bytes are in doubt.
struct WordFix {
  FixKind kind = FixKind::upper_case;
  std::string text;
};
std::optional<WordFix> fix_for_word(std::string_view word, const FixOptions& options = {});

constexpr char upper_hex(std::uint8_t c) {
  return static_cast<char>(c - ((c >= 'a' && c <= 'f') ? 'a' - 'A' : 0));
}

// Whether `word` is a pair in upper case, with or without 0x or 0X: what
// no fix changes.
bool is_clean_pair(std::string_view word);

// The run of digits of a word that may be one of 16, 32 or 64 bits: `word`
// itself, or the 4, 8 or 16 hex digits after its 0x or 0X.
std::string_view word_digits(std::string_view word);

// Appends the fixed text of `word` to `out` and says which fix it is; false,
// `out` unchanged, when the word is clean or its bytes are in doubt, and
// then `doubt` says why when a fix could have mended it.
bool fix_word_into(std::string_view word, const FixOptions& options, std::string& out,
                   FixKind& kind, std::optional<NoFix>& doubt);

// Whether the converter drops the pair that ends at `end` (the word's end,
// counted from the start of its line's first piece) because a piece
// boundary falls between its digits and its separator. `separated`: a
// separator follows (else the end of the text closes it).
bool pair_is_cut(std::size_t end, bool separated);

}  // namespace hextab
