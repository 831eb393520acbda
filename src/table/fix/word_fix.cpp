#include "table/fix/word_fix.hpp"

#include <algorithm>

#include "table/check/table_shape.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

constexpr bool is_any_hex(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
std::uint8_t byte_at(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

// Where the two digits of a pair begin: 0 for "ab", 2 for "0xab"; npos when
// the word is not a pair in any case.
std::size_t pair_digits_at(std::string_view word) {
  if (word.size() == 2 && is_any_hex(byte_at(word, 0)) && is_any_hex(byte_at(word, 1))) return 0;
  if (word.size() == 4 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') &&
      is_any_hex(byte_at(word, 2)) && is_any_hex(byte_at(word, 3))) {
    return 2;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_clean_pair(std::string_view word) {
  const std::size_t at = pair_digits_at(word);
  return at != std::string_view::npos && is_hex_digit(byte_at(word, at)) &&
         is_hex_digit(byte_at(word, at + 1));
}

namespace {

// Appends the pair `word` (as pair_digits_at takes it) with its digits in
// upper case and its prefix as written.
void append_upper_pair(std::string_view word, std::size_t digits_at, std::string& out) {
  out.append(word.substr(0, digits_at));
  out += upper_hex(byte_at(word, digits_at));
  out += upper_hex(byte_at(word, digits_at + 1));
}

// Appends `count` pairs of `digits` (a run, in any case) to `out` in upper
// case, one space between, the last pair first when `reversed`.
void append_pairs(std::string_view digits, bool reversed, std::string& out) {
  const std::size_t pairs = digits.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t at = 2 * (reversed ? pairs - 1 - i : i);
    if (i > 0) out += ' ';
    out += upper_hex(byte_at(digits, at));
    out += upper_hex(byte_at(digits, at + 1));
  }
}

// A run of this many digits may be one 16-, 32- or 64-bit word.
constexpr bool may_be_a_word(std::size_t digits) {
  return digits == 4 || digits == 8 || digits == 16;
}

}  // namespace

std::string_view word_digits(std::string_view word) {
  if (word.size() <= 2 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return word;
  const std::string_view digits = word.substr(2);
  const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) {
    return is_any_hex(static_cast<std::uint8_t>(c));
  });
  return all_digits && may_be_a_word(digits.size()) ? digits : word;
}

bool fix_word_into(std::string_view word, const FixOptions& options, std::string& out,
                   FixKind& kind, std::optional<NoFix>& doubt) {
  doubt.reset();
  if (const std::size_t at = pair_digits_at(word); at != std::string_view::npos) {
    if (is_hex_digit(byte_at(word, at)) && is_hex_digit(byte_at(word, at + 1))) return false;
    append_upper_pair(word, at, out);
    kind = FixKind::upper_case;
    return true;
  }
  // A word of 16, 32 or 64 bits may come with 0x or 0X, as C writes it: it
  // is the same run without. Any other run after 0x is a number whose pairs
  // are in doubt.
  const std::string_view run = word_digits(word);
  const bool all_digits = std::all_of(
      run.begin(), run.end(), [](char c) { return is_any_hex(static_cast<std::uint8_t>(c)); });
  if (all_digits) {
    if (run.size() % 2 != 0) {
      doubt = NoFix::odd_run;
      return false;
    }
    if (may_be_a_word(run.size()) && options.words == WordOrder::unsplit) {
      doubt = NoFix::word_order;
      return false;
    }
    append_pairs(run, may_be_a_word(run.size()) && options.words == WordOrder::little, out);
    kind = FixKind::split_run;
    return true;
  }
  // Pairs joined by commas, semicolons or tabs; one comma or semicolon may
  // end the word. Nothing else: an empty place between two separators could
  // be a byte left out.
  std::string_view items = word;
  if (items.back() == ',' || items.back() == ';') items.remove_suffix(1);
  if (items.find_first_of(joining_bytes) == std::string_view::npos && items.size() == word.size()) {
    if (is_hex_word(word)) doubt = NoFix::not_pairs;  // 0x before a run
    return false;
  }
  const std::size_t start = out.size();
  while (true) {
    const std::size_t end = std::min(items.find_first_of(joining_bytes), items.size());
    const std::string_view item = items.substr(0, end);
    const std::size_t at = pair_digits_at(item);
    if (at == std::string_view::npos) {
      out.resize(start);
      if (is_hex_word(word)) doubt = item.empty() ? NoFix::empty_place : NoFix::not_pairs;
      return false;
    }
    if (out.size() > start) out += ' ';
    append_upper_pair(item, at, out);
    if (end == items.size()) break;
    items.remove_prefix(end + 1);
  }
  kind = FixKind::separators;
  return true;
}

bool pair_is_cut(std::size_t end, bool separated) {
  return piece_of(end - 2) != piece_of(separated ? end : end - 1);
}

std::optional<WordFix> fix_for_word(std::string_view word, const FixOptions& options) {
  WordFix fix;
  std::optional<NoFix> doubt;
  if (word.empty() || !fix_word_into(word, options, fix.text, fix.kind, doubt)) return std::nullopt;
  return fix;
}

}  // namespace hextab
