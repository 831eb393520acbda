/*
 * Supplies the wording for fixes: a fixed name for each kind, and a sentence for each reason a fix
 * was withheld. Both functions depend only on their argument, and the sentences are returned as
 * strings of their own, so they stay valid after the views in a WithheldFix end.
 */
#include "table/fix/fixes.hpp"

#include "table/check/finding_text.hpp"
#include "table/fix_limits.hpp"

namespace hextab {

// The switch has no default, so a compiler that warns of unhandled enumerators points out a new
// kind without a name. The last return serves values outside the enum.
const char* name_of(FixKind kind) {
  switch (kind) {
    case FixKind::upper_case:
      return "upper-case";
    case FixKind::split_run:
      return "split-run";
    case FixKind::separators:
      return "separators";
    case FixKind::wrap:
      return "wrap";
    case FixKind::utf16:
      return "utf-16";
    case FixKind::delete_line:
      return "delete-line";
    case FixKind::delete_comment:
      return "delete-comment";
  }
  return "unknown";
}

std::string why_not_fixed(const WithheldFix& withheld) {
  // Quotes at most 16 bytes of the word: one of 17 bytes shows its first 16, then "..." inside the
  // quotes.
  const auto quoted = [](std::string_view word) {
    std::string text = "'";
    for (std::size_t at = 0; at < word.size() && at < 16; ++at) {
      text += check::shown_byte(static_cast<std::uint8_t>(word[at]));
    }
    return text + (word.size() > 16 ? "...'" : "'");
  };
  switch (withheld.reason) {
    case NoFix::word_order: {
      // The digits of the run, after a 0x or 0X.
      const std::string_view word = withheld.word;
      // The prefix is not counted: 0x1234 has 4 digits, so the text speaks of a 16-bit word, at 4
      // bits a digit.
      const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
      const std::size_t digits = word.size() - (prefixed ? 2 : 0);
      return "a run of " + std::to_string(digits) + " digits may be a " +
             std::to_string(digits * 4) +
             "-bit word, whose byte order the text does not say: --words=little or "
             "--words=big splits it";
    }
    case NoFix::odd_run:
      return "an odd number of digits: which one stands alone is not known";
    case NoFix::empty_place:
      return "an empty place between separators may be a byte left out";
    case NoFix::not_pairs:
      return "its pieces are not all pairs";
    case NoFix::not_table_text:
      return "the line holds " + quoted(withheld.word) + ", which is not a hex word";
    case NoFix::nul:
      return "the line holds a NUL";
    case NoFix::pieces_would_move:
      return "the line is long, and its fixes would move the pieces it is read in under " +
             quoted(withheld.word) + ", whose bytes could then change";
    case NoFix::no_room_to_wrap:
      return "its indent leaves no room to wrap the line";
    case NoFix::not_at_own_offset:
      // With 16 bytes before an address of 32, the text offers padding of 16 more. An address at
      // or below the count gets no such offer: padding cannot reach it, and the unsigned
      // difference would wrap around.
      return "it is not where the bytes before it end (" + std::to_string(withheld.bytes_before) +
             "): split the table here" +
             (withheld.address > withheld.bytes_before
                  ? ", or pad the bytes before it to the address (" +
                        std::to_string(withheld.address - withheld.bytes_before) + " more)"
                  : std::string());
    case NoFix::line_too_long:
      return "the line is longer than " + std::to_string(longest_fixed_line >> 20) +
             " MiB, more than the fixer holds";
  }
  return "";
}

}  // namespace hextab
