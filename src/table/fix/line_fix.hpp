// The one producer of every fix: the edits of one line as stored, each a
// span of the line and its replacement, and why fixes that could mend it
// were withheld. --fix applies them (fix_table), --diff shows the lines they
// make, and the reports show them beside their findings (FindingFixes), so
// that all of them agree because they take the same list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "table/fix/fixes.hpp"
#include "table/fix/word_line_fix.hpp"
#include "table/fix_limits.hpp"
#include "table/table_text.hpp"

namespace hextab {

// What one line becomes, as views valid until the line fixer takes the next
// line. A changed line is `prefix`, `new_text` and `line_end` in a row.
struct LineEdits {
  bool changed = false;
  std::string_view prefix;    // a byte order mark, before the first column
  std::string_view new_text;  // the content, fixed (for a wrap, several lines)
  std::string_view line_end;  // as stored, and all that follows a Ctrl-Z
  // The fixes, in the order of the text; empty when they were only counted.
  std::span<const FixView> fixes;
  std::size_t fix_count = 0;
  // Why fixes that could mend the line were not made, in the order of the
  // text.
  std::span<const WithheldFix> withheld;
  // The unsafe fixes that were not made (FixOptions::unsafe not asked), when
  // the fixes are listed.
  std::span<const FixView> offered;
  // What the line gives as it stands, as an address line's own offset
  // counts it (see BytesBefore): `data_bytes` bytes, and those that
  // `data_text` gives (see bytes_of_line), none for a comment or address
  // line nor of a trailing comment.
  std::uint64_t data_bytes = 0;
  std::string_view data_text;
  bool data_separated = false;  // a separator follows data_text
  // The line holds the Ctrl-Z that ends the table's text: no line after it
  // is fixed.
  bool ends_text = false;
};

// The bytes that a line gives as it stands, as its edits say them.
inline std::uint64_t bytes_of_line(const LineEdits& edits) {
  return edits.data_bytes +
         (edits.data_text.empty()
              ? 0
              : bytes_given(edits.data_text, edits.prefix.size(), edits.data_separated));
}

// A count of a fixed value.
class KnownBytesBefore final : public BytesBefore {
 public:
  explicit KnownBytesBefore(std::uint64_t bytes) : bytes_(bytes) {}
  std::uint64_t count() override { return bytes_; }

 private:
  std::uint64_t bytes_;
};

// Lists the edits of one line at a time; keeps its buffers from line to
// line, so that a table of millions of lines allocates next to nothing.
class LineFixer {
 public:
  explicit LineFixer(const FixOptions& options = {}) : word_by_word_(options) {}
  LineFixer(const LineFixer&) = delete;
  LineFixer& operator=(const LineFixer&) = delete;

  // The edits of line `line` (from 1) as stored, its line feed included
  // when it has one; on line 1, after a UTF-8 byte order mark. `listed`:
  // the fixes are wanted one by one, else only their count is sure to be
  // given, which the commonest lines give faster.
  // `bytes_before`: the bytes before the line (none: no byte).
  const LineEdits& edits_of(std::string_view stored, std::uint64_t line, bool listed,
                            BytesBefore* bytes_before = nullptr);

  // The table's usual width (NoTable::usual_pairs), which a wrap gives the
  // lines it makes.
  void set_usual_pairs(std::uint32_t pairs) { word_by_word_.set_wrap_pairs(pairs); }

  // A line longer than the fixer holds, copied as it is while it streams
  // past: why it keeps its text.
  std::span<const WithheldFix> withheld_too_long(std::uint64_t line);

 private:
  // The quick steps: each line takes the first that takes it, else the
  // word-by-word fixer takes it.
  // Each gives the line's fixes; `words`, its words.
  std::optional<std::size_t> count_evenly_spaced_pairs(std::string_view content,
                                                       std::size_t& words);
  template <bool listed>
  std::optional<std::size_t> fix_spaced_pairs(std::string_view content, std::uint64_t line,
                                              std::size_t& words);

  LineEdits edits_;
  // Bytes before the line's first column in its first piece: the byte order
  // mark of the first line, which the converter reads as part of it.
  std::size_t lead_ = 0;
  // The quick steps' new text and fixes: a word takes at least three bytes
  // with its space, so these slots suffice.
  std::string new_text_;
  std::array<FixView, longest_whole_line / 3 + 1> quick_views_;
  WordByWordFixer word_by_word_;
  WithheldFix too_long_;
};

}  // namespace hextab
