// Fixes: where a table plainly means bytes that the rule drops, the text that
// gives them. Decided only where the intended bytes are beyond doubt, and
// applied as the table streams past: the fixed table is written as the old
// one is read, line by line, with every byte outside a fix kept as stored
// (line ends, a byte order mark, whatever follows a Ctrl-Z). Prints nothing
// and opens no file.
//
// A fix replaces a span of one line as stored, counted in bytes from 1 (on
// the first line, from after a UTF-8 byte order mark, as editors show it),
// with new text; a span of length 0 inserts. The fixes:
//   upper_case  a pair in lower or mixed case, with or without 0x or 0X:
//               0b -> 0B, 0x1f -> 0x1F
//   split_run   a word of an even number of hex digits, 4 to 64, in any
//               case: 0a1b -> 0A 1B (what xxd -p writes)
//   separators  pairs (any case, 0x allowed) joined by commas, semicolons or
//               tabs, a trailing comma or semicolon allowed: 0A,1B, -> 0A 1B
//   wrap        a line of clean pairs that loses one to the 99-character cut,
//               broken at its spaces into lines of at most 98 characters
//   utf16       a UTF-16 table whose characters are all ASCII, in ASCII with
//               its line ends kept (see utf16_as_ascii); its fix names the
//               whole table (old_text "UTF-16LE" or "UTF-16BE", text
//               "ASCII"), and the fixes after it are of the ASCII text
// Only data lines are fixed: not a line whose first word begins with '#',
// ';', "//" or '@', not a line that holds a NUL, nothing after the Ctrl-Z
// that ends the table. A line whose word fixes would move a piece boundary
// of a line longer than 98 characters past a word that is not a clean pair
// keeps its text: what that word gives could change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/byte_sink.hpp"
#include "table/text_reader.hpp"

namespace hextab {

enum class FixKind : std::uint8_t { upper_case, split_run, separators, wrap, utf16 };

// A short stable name for each kind: "upper-case", "split-run", ...
const char* name_of(FixKind kind);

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

 protected:
  ~FixSink() = default;
};

// Sees every line of the table as stored, the line end included, beside the
// text that replaces it (the same when nothing changed; several lines for a
// wrap). What a diff is made from.
class LineObserver {
 public:
  virtual void line(std::string_view old_line, std::string_view new_text) = 0;
  // The table is UTF-16 and becomes ASCII: no line is shown, every byte
  // changes.
  virtual void reencoded() = 0;

 protected:
  ~LineObserver() = default;
};

// The text that replaces one word (a run of bytes that are not space, CR or
// LF) of a data line, when it is one of the word fixes; nothing for a clean
// pair and for every word whose bytes are in doubt.
struct WordFix {
  FixKind kind = FixKind::upper_case;
  std::string text;
};
std::optional<WordFix> fix_for_word(std::string_view word);

// Takes the fixed bytes and keeps none: for a run that only looks for the
// fixes, or makes a diff of them.
class DiscardedBytes final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t) override {}
  std::uint8_t* room(std::size_t size) override {
    if (room_.size() < size) room_.resize(size);
    return room_.data();
  }
  void add(std::size_t) override {}

 private:
  std::vector<std::uint8_t> room_;
};

struct FixResult {
  std::uint64_t fixes = 0;  // fixes made (a wrap counts one)
  std::uint64_t lines_changed = 0;
  int read_error = 0;    // errno of a failed read: the fixed text is incomplete
  bool changed = false;  // whether the fixed table differs from the table
};

// Largest UTF-16 table that becomes ASCII: it is read whole before its
// first byte is written, since one character beyond ASCII keeps it as it is.
inline constexpr std::size_t longest_utf16_table = std::size_t{8} << 20;

// Longest line that is fixed: a longer one is copied as it is, so that
// memory stays bounded whatever the table holds.
inline constexpr std::size_t longest_fixed_line = std::size_t{1} << 20;

// Reads `table` to its end and writes the fixed table to `fixed`; every fix
// goes to `fixes`, every line to `lines` when there is one.
FixResult fix_table(ByteSource& table, ByteSink& fixed, FixSink& fixes,
                    LineObserver* lines = nullptr,
                    std::size_t block_size = TextReader::default_block_size);

// The fixes of one line as stored (its line end included when it has one),
// as fix_table finds them on line `number` of a table: for a finding shown
// beside its fix, from its line alone. The table's other lines do not
// matter to them, but for a wrap of a last line without a line end, which
// takes LF here.
void fixes_of_line(std::string_view stored, std::uint64_t number, FixSink& fixes);

// A UTF-16 table (as utf16_order finds it) whose characters are all ASCII:
// the same text in ASCII, its byte order mark dropped, its line ends kept.
// Nothing for any other text, and for one that is not UTF-16 of ASCII
// throughout.
std::optional<std::string> utf16_as_ascii(std::span<const std::uint8_t> table);

}  // namespace hextab
