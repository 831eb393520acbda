// Fixes: where a table plainly means bytes that the rule drops, the text that
// gives them, decided only where the intended bytes are beyond doubt. What a
// fix is, what fixes there are, and why one is withheld: the words every
// consumer of a line's fixes (--fix, --diff, the reports) shares.
//
// A fix replaces a span of one line as stored, counted in bytes from 1 (on
// the first line, from after a UTF-8 byte order mark, as editors show it),
// with new text; a span of length 0 inserts. The fixes:
//   upper_case  a pair in lower or mixed case, with or without 0x or 0X:
//               0b -> 0B, 0x1f -> 0x1F
//   split_run   a word of an even number of hex digits, 6 or more, in any
//               case: 0a1b2c -> 0A 1B 2C (what xxd -p writes); a run of 4, 8
//               or 16 digits, with or without 0x or 0X, may be a 16-, 32-
//               or 64-bit word, whose byte order the text does not say: split
//               only in the order that FixOptions names
//   separators  pairs (any case, 0x allowed) joined by commas, semicolons or
//               tabs, a trailing comma or semicolon allowed: 0A,1B, -> 0A 1B
//   wrap        a line of clean pairs that loses one to the 99-character cut,
//               broken at its spaces into lines of the table's usual width
//               (NoTable::usual_pairs, else 32 pairs) and at most 98
//               characters, ended as the line is (a last line without a
//               line end with LF)
//   utf16       a UTF-16 table whose characters are all ASCII, in ASCII with
//               its line ends kept (see utf16_as_ascii); its fix names the
//               whole table (old_text "UTF-16LE" or "UTF-16BE", text
//               "ASCII"), and the fixes after it are of the ASCII text
// and the unsafe fixes, which change what the file says, not only how:
// made only when FixOptions::unsafe asks, else offered (FixSink::offered):
//   delete_line     a comment line that gives bytes, or an address line
//                   that gives bytes and whose one word is the address where
//                   the bytes before it end (see LineKind: of the lines that
//                   are no comments or addresses, as the table stands), so
//                   @00000000 first: the whole line and its line end (its
//                   span goes on past the line's text), on no line that
//                   holds the Ctrl-Z that ends the table
//   delete_comment  a trailing comment, with the spaces before it: the
//                   words before it are then fixed as the line they leave
// Only lines of table text are fixed: lines whose every word is a hex word
// (see is_hex_word), not a line whose first word begins with '#', ';', "//"
// or '@', not a line that holds a NUL, nothing after the Ctrl-Z that ends
// the table, and nothing at all in a file that is no table (see
// table_shape.hpp: a C source, a note), nor in one whose start looks binary. A line whose word
// fixes would move a piece boundary of a line longer than 98 characters past a word that is not a
// clean pair keeps its text: what that word gives could change. Where a word or a line that a fix
// could mend keeps its text, the sink is told why (WithheldFix).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hextab {

enum class FixKind : std::uint8_t {
  upper_case,
  split_run,
  separators,
  wrap,
  utf16,
  delete_line,
  delete_comment,
};

// A short stable name for each kind: "upper-case", "split-run", ...
const char* name_of(FixKind kind);

// Whether a fix only mends how the file says its bytes (safe), or changes
// what it says (unsafe: it deletes a comment or an address), as ruff
// divides them.
enum class FixSafety : std::uint8_t { safe, unsafe };

constexpr FixSafety safety_of(FixKind kind) {
  return kind == FixKind::delete_line || kind == FixKind::delete_comment ? FixSafety::unsafe
                                                                         : FixSafety::safe;
}

// "safe" or "unsafe", as JSON and SARIF mark a fix.
constexpr const char* name_of(FixSafety safety) {
  return safety == FixSafety::unsafe ? "unsafe" : "safe";
}

// How a run of 4, 8 or 16 digits, a 16-, 32- or 64-bit word, is split into
// pairs: not at all, its last pair first, or in the order of the text.
enum class WordOrder : std::uint8_t { unsplit, little, big };

struct FixOptions {
  WordOrder words = WordOrder::unsplit;
  bool unsafe = false;  // the unsafe fixes are made too (--unsafe-fixes)
  bool operator==(const FixOptions&) const = default;
};

// Why a word or a line that a fix could mend keeps its text.
enum class NoFix : std::uint8_t {
  // Of one word:
  word_order,   // a run of 4, 8 or 16 digits, and no WordOrder to split it in
  odd_run,      // a run of an odd number of digits: which one stands alone?
  empty_place,  // an empty place between separators: a byte left out?
  not_pairs,    // a run after 0x, or a piece between separators that is no pair
  // Of the whole line:
  not_table_text,     // a word that is not a hex word (`word`)
  nul,                // the line holds a NUL
  pieces_would_move,  // a long line whose fixes would move the cut under `word`
  no_room_to_wrap,    // the first word of a wrap does not fit after its indent
  line_too_long,      // longer than longest_fixed_line
  // An address line's:
  not_at_own_offset,  // its address is not where the bytes before it end
};

// Whether the reason is of the whole line rather than of one word.
constexpr bool is_of_line(NoFix reason) {
  return reason >= NoFix::not_table_text && reason != NoFix::not_at_own_offset;
}

// A fix not made, as a view valid during the call: of the word at `column`
// (`word`), or of the whole line (`column` 1; `word` the word that keeps it
// from being fixed, when one does).
struct WithheldFix {
  NoFix reason = NoFix::word_order;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string_view word;
  // Of not_at_own_offset: the bytes before the line, and its address.
  std::uint64_t bytes_before = 0;
  std::uint64_t address = 0;
};

// Why, in a few words that can end a finding: "a run of 8 digits may be a
// 32-bit word, in either byte order: --words=little or --words=big splits
// it".
std::string why_not_fixed(const WithheldFix& withheld);

// One fix, as a view: its texts are valid only during the call that hands it
// over.
struct FixView {
  FixKind kind = FixKind::upper_case;
  std::uint64_t line = 0;    // from 1, of the table as it was
  std::uint64_t column = 0;  // from 1, in bytes of the line as stored
  std::uint64_t length = 0;  // bytes replaced; 0 inserts
  std::string_view old_text;
  std::string_view text;  // for a wrap, the new lines, with their line ends between them
};

// Where fixes go: all of one line's at once, in the order of the text. A
// large table in lower case has a fix for every word, so one call a line
// keeps the cost down.
class FixSink {
 public:
  virtual void fixed(std::span<const FixView> fixes) = 0;
  // Whether the next line's fixes are wanted one by one; when not, only
  // their number goes to counted(), which saves making them.
  virtual bool wants_each() const { return true; }
  virtual void counted(std::uint64_t count) { static_cast<void>(count); }
  // The fixes withheld on a line, when its fixes are wanted one by one:
  // before its fixes, in the order of the text.
  virtual void withheld(std::span<const WithheldFix> withheld) { static_cast<void>(withheld); }
  // The unsafe fixes of a line that were not made (FixOptions::unsafe was
  // not asked), when its fixes are wanted one by one: after its fixes.
  virtual void offered(std::span<const FixView> fixes) { static_cast<void>(fixes); }

 protected:
  ~FixSink() = default;
};

}  // namespace hextab
