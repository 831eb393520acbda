// Whether a file is a table at all: a C source or a note may hold hex here
// and there, but what the fixer would make of it is no longer that file, and
// what the checker would say of every word of it tells nothing. The fixer
// leaves such a file as it is and the checker says so once, both from the
// same decision, made here.
//
// It is made from the lines at the start of the text (see table_text.hpp):
// those whose line feed is among its first `window` bytes, and its last
// line when the text ends within them; a line that goes on past the window
// is not counted. So it is known after a bounded read, the same whatever
// follows and however the bytes come. A line, on the first from after a
// UTF-8 byte order mark, is
//   code          as C has it (see shape_of_line): a preprocessor line, a
//                 brace, a /* */ comment, an assignment, a statement's ';'
//   blank         no word, or a comment or address line: a first word that
//                 begins with '#', ';', "//" or '@'
//   table text    every word a hex word (see is_hex_word), a trailing
//                 comment aside (a later word that begins with '#', ';' or
//                 "//", and the rest of the line, as in "0A 1B  // magic")
//   prose         a word of two letters or more, one of them neither a hex
//                 digit nor x ("See", "mask"), before any trailing comment
//   other         any other: a slip in a table ("G1", "0x0xAB"), or a NUL
// The file is no table when one of those lines is code, or when two or
// more are prose and they outnumber those of table text: a line or two of
// prose, or slips however many, are a table's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "table/read/text_reader.hpp"
#include "table/table_text.hpp"

namespace hextab {

// Whether a word begins a comment: '#', ';' or "//". As a line's first
// word it makes a comment line; as a later word of a data line, a trailing
// comment, which runs to the line's end ("0A 1B  // magic"). A ';' inside a
// word joins pairs ("0A,1B;") and begins nothing.
constexpr bool begins_comment(std::string_view word) {
  return word.starts_with('#') || word.starts_with(';') || word.starts_with("//");
}

// Whether a line whose first word is `first_word` is a comment or address
// line, which neither the checker nor the fixer reads word by word.
constexpr bool begins_comment_or_address(std::string_view first_word) {
  return begins_comment(first_word) || first_word.starts_with('@');
}

// The address that an address word spells: '@' and 1 to 16 hex digits in
// either case ("@0000E9F0"); nothing for any other word.
constexpr std::optional<std::uint64_t> address_of(std::string_view word) {
  if (word.size() < 2 || word.size() > 17 || word[0] != '@') return std::nullopt;
  std::uint64_t address = 0;
  for (const char c : word.substr(1)) {
    const char upper = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    if (!is_hex_digit(static_cast<std::uint8_t>(upper))) return std::nullopt;
    address = (address << 4) | nibble_of(static_cast<std::uint8_t>(upper));
  }
  return address;
}

// Whether a word (bytes that are not space, CR or LF) is table text: hex
// digits in any case, a pair or a run, with or without 0x or 0X, or several
// such joined by commas, semicolons or tabs (places between them may be
// empty), one comma or semicolon after the last allowed. "int", "=", "/*",
// "{", "\"de" and prose are not.
bool is_hex_word(std::string_view word);

// What makes a line code, for the messages: "a brace", ...
enum class CodeMark : std::uint8_t {
  none,
  preprocessor,
  brace,
  block_comment,
  assignment,
  statement
};
const char* name_of(CodeMark mark);

enum class LineShape : std::uint8_t { blank, table_text, prose, other, code };

struct ShapedLine {
  LineShape shape = LineShape::blank;
  // From 1, in the content: its first word that is no hex word (for a
  // preprocessor line, its first word); 0 for a blank line or table text.
  std::size_t column = 0;
  CodeMark mark = CodeMark::none;
};

// The shape of one line, without its line end (a UTF-8 byte order mark
// taken off the first). A line that holds a NUL is other. Code is
//   a first word of '#' and include, define, undef, ifdef, ifndef, endif or
//     pragma, alone or followed by a byte that is no letter, digit or '_'
//     (#include<stdint.h>; not #if, #else or #error, which begin comments
//     too);
// and, on a line that is no comment or address line, a word that is no hex
// word and
//   begins with "/*" or ends with "*/";
//   is a brace, "{" or "}", alone or with commas or semicolons after it
//     ("};"), or begins the line with one ("{0x44,", "} else"), or ends it
//     with one ("= {" is two words, "){" one);
//   is "=" alone, or a name (a letter or '_', then letters, digits and '_')
//     and then '=' ("x=1", "CFLAGS=-O2");
//   or a last word of two bytes or more that ends in ';', on a line that is
//     not table text ("return 0;", "foo();"; "0A,1B;" is table text).
// The words of a trailing comment are none of these: the words before it
// decide ("foo(); // call" is code, "0a 1b  // magic" table text).
ShapedLine shape_of_line(std::string_view content);

// Why a file is no table; and, of a table, the width of its usual line.
struct NoTable {
  std::uint64_t line = 0;          // from 1, its first line that is not table text; 0: a table
  std::uint64_t column = 0;        // from 1, its first word there that is no hex word
  std::uint64_t code_line = 0;     // its first line of code; 0 when most lines decided
  CodeMark mark = CodeMark::none;  // what makes that line code
  // How many pairs most lines of pairs (every word a pair in any case, with
  // or without 0x or 0X, within 98 characters) among those lines hold, when
  // two lines or more hold that many (the first count to get there, in a
  // tie); 0 when none is usual. What a wrap gives each line it makes.
  std::uint32_t usual_pairs = 0;

  bool is_table() const { return line == 0; }
};

// Why a file is no table, in a few words: "most lines are not table text",
// "line 3 is C code (a brace)".
std::string why_no_table(const NoTable& no_table);

// The decision, from the text as it comes, in runs split anywhere.
class TableShape {
 public:
  static constexpr std::uint64_t window = std::uint64_t{64} << 10;
  // A line of prose is too few to tell a note from a table with a slip.
  static constexpr std::uint64_t fewest_prose_lines = 2;

  // Takes the next run of the text; returns whether the decision is made.
  bool take(std::span<const std::uint8_t> text);
  // The text has ended: its last line counts, when within the window.
  void finish();

  bool decided() const { return decided_; }
  // Once decided.
  const NoTable& no_table() const { return no_table_; }

 private:
  // A line of the text without its line feed.
  void line_ended(std::string_view content);
  void decide();

  std::string line_;  // the line going on, begun in an earlier run
  std::uint64_t taken_ = 0;
  std::uint64_t line_number_ = 1;
  std::uint64_t table_text_lines_ = 0;
  std::uint64_t prose_lines_ = 0;
  // Lines of pairs by how many they hold, and the count most lines hold.
  std::array<std::uint64_t, longest_whole_line / 3 + 2> lines_of_width_{};
  std::uint32_t usual_pairs_ = 0;
  NoTable first_;  // the first line other or code, the first of code
  NoTable no_table_;
  bool decided_ = false;
};

// The decision for a table held whole, as stored.
NoTable no_table_of(std::span<const std::uint8_t> stored);

// A table read through this is read ahead, before its first byte is handed
// on, as far as its shape is decided; the bytes are held until they are
// handed on, so the table is still read once, in the same order, with a
// failed read in its turn. At most about `window` bytes of text, with the
// CRs before their line feeds, and one read more, are held.
class ShapeAhead final : public ByteSource {
 public:
  ShapeAhead(ByteSource& table, std::size_t block_size);

  // Reads ahead; the decision, or a table when a read fails before it.
  NoTable decide();

  Result read(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  ByteSource& table_;
  std::size_t block_size_;
  std::unique_ptr<std::uint8_t[]> held_;
  std::size_t held_size_ = 0;
  std::size_t held_capacity_ = 0;
  std::size_t handed_ = 0;  // of held_
  int error_ = 0;           // of the read that failed, handed on after held_
  bool ended_ = false;      // the table's last read gave nothing
};

}  // namespace hextab
