// What the checker hands back: a finding (its kind, place, text and stable
// code, with the line it is on as stored), the counts of findings that a
// report past its cap only counts, and where they go.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hextab {

enum class Severity : std::uint8_t { warning, note };

enum class FindingKind : std::uint8_t {
  word,                // a word on a data line that gives no byte, or not its own
  comment_line,        // a '#', ';' or "//" line that gives bytes
  address_line,        // an '@' line, whether it gives bytes or not
  trailing_comment,    // a comment after the words of a data line
  after_ctrl_z,        // more than separators after the Ctrl-Z that ends the table
  too_long,            // the table needs more line reads than the converter allows
  utf_16,              // the table is UTF-16 text: one warning for all of it
  binary,              // the table's start looks binary: one warning for all of it
  no_table,            // the file is no table (see table_shape.hpp): one warning for all of it
  no_final_line_feed,  // note: the end of the table closes the last pair
  long_line,           // note: a line read in several pieces
  utf_8_bom,           // note: the table begins with a UTF-8 byte order mark
};

Severity severity_of(FindingKind kind);

// A short name for each kind, for machine-readable output: "word", ...
const char* name_of(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::word;
  std::uint64_t line = 0;  // from 1, counted by line feeds
  // From 1: the byte offset in the line as stored (CRs counted); on the
  // first line, after a UTF-8 byte order mark.
  std::uint64_t column = 0;
  std::string text;  // plain ASCII: bytes other than printable ones are escaped
  // Why, in a short name that stays the same from version to version, such
  // as "lower-case" or "cut-at-99": a static string.
  const char* code = "";
  // A comment line's, a trailing comment's or an address line's: its words
  // give bytes, which nobody meant as the table's.
  bool gives_bytes = false;
  // An address line's: the bytes that the lines before it give, as the
  // table stands, but for those of comments and address lines (see
  // LineKind), which its fix compares with its address.
  std::uint64_t bytes_before = 0;

  // Handed over with the finding, from the read that found it, and valid
  // only during the call of FindingSink::found:
  // The line as stored, its line end included when it has one (CR LF as
  // two bytes) and the first line's byte order mark; empty when the finding
  // is past the last line. A line of more than longest_handed_line bytes
  // before its line feed comes cut there, with line_goes_on.
  std::string_view stored_line;
  bool line_goes_on = false;
  // For the UTF-16 finding: the whole table as stored, when it is no larger
  // than the fixer converts (longest_utf16_table); else empty.
  std::span<const std::uint8_t> stored_table;
  // How many pairs the table's usual line holds (NoTable::usual_pairs): the
  // width of the lines a wrap of this line makes.
  std::uint32_t usual_pairs = 0;
};

// Findings that were counted, not handed over one by one: `count` of one
// kind and code, `fixable` of them mended by --fix.
struct FindingCount {
  FindingKind kind = FindingKind::word;
  const char* code = "";
  std::uint64_t count = 0;
  std::uint64_t fixable = 0;
};

// From 1, the column after the last byte that a finding is about, in the
// same bytes as its column: a warning's word, to the next space, CR or LF
// (for a finding of the whole table at 1:1, UTF-16 or a binary start, the
// table's first word as stored; for a trailing comment, the rest of its
// line), at least one byte; a note's one place, and a finding past its
// line's bytes one byte.
std::uint64_t end_column_of(const Finding& finding);

// Where findings go, in the order of the text; the findings of a line once
// the line has been read.
class FindingSink {
 public:
  virtual void found(const Finding& finding) = 0;

  // Whether the findings from here on are wanted each, whole (text, line
  // and all): a report that shows no more of them wants only their counts.
  // Once false it stays false; the findings may then come to found()
  // without their text, or to counted() alone, and the counts stay exact.
  virtual bool wants_each() const { return true; }
  virtual void counted(const FindingCount& /*count*/) {}

 protected:
  ~FindingSink() = default;
};

}  // namespace hextab
