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
#include <vector>

#include "table/fix/fixes.hpp"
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
  // The line holds the Ctrl-Z that ends the table's text: no line after it
  // is fixed.
  bool ends_text = false;
};

// Lists the edits of one line at a time; keeps its buffers from line to
// line, so that a table of millions of lines allocates next to nothing.
class LineFixer {
 public:
  explicit LineFixer(const FixOptions& options = {}) : options_(options) {}
  LineFixer(const LineFixer&) = delete;
  LineFixer& operator=(const LineFixer&) = delete;

  // The edits of line `line` (from 1) as stored, its line feed included
  // when it has one; on line 1, after a UTF-8 byte order mark. `listed`:
  // the fixes are wanted one by one, else only their count is sure to be
  // given, which the commonest lines give faster.
  const LineEdits& edits_of(std::string_view stored, std::uint64_t line, bool listed);

  // A line longer than the fixer holds, copied as it is while it streams
  // past: why it keeps its text.
  std::span<const WithheldFix> withheld_too_long(std::uint64_t line);

 private:
  struct Word {
    std::size_t start = 0;
    std::size_t end = 0;
  };
  struct Record {  // a fix, as offsets into the content and into new_text_
    FixKind kind;
    std::size_t column;  // from 0, in the content
    std::size_t length;
    std::size_t new_start;
    std::size_t new_length;
  };
  // What a word-by-word pass found in the words of a line.
  struct WordsFixed {
    bool all_clean = true;  // every word kept is a clean pair
    const Word* first_in_doubt = nullptr;
  };

  // The steps of edits_of, quickest first: each line takes the first that
  // takes it.
  std::optional<std::size_t> count_evenly_spaced_pairs(std::string_view content);
  template <bool listed>
  std::optional<std::size_t> fix_spaced_pairs(std::string_view content, std::uint64_t line);
  bool fix_word_by_word(std::string_view content, bool separated, std::string_view line_end);

  // The steps of fix_word_by_word.
  bool is_table_text(std::string_view content);
  WordsFixed fix_words(std::string_view content);
  bool settle_long_line(std::string_view content, bool separated, std::string_view line_end,
                        const WordsFixed& words, bool& wrapped);
  void list_records(std::string_view content, bool wrapped);

  void withhold_line(NoFix reason, std::size_t at, std::string_view word);
  bool loses_a_pair(std::string_view content, bool separated) const;
  bool find_words(std::string_view content);
  bool wrap(std::string_view line_end);

  FixOptions options_;
  LineEdits edits_;
  std::uint64_t line_ = 0;  // of the line being fixed
  // Bytes before the line's first column in its first piece: the byte order
  // mark of the first line, which the converter reads as part of it.
  std::size_t lead_ = 0;
  std::vector<Word> words_;
  std::vector<Word> new_words_;  // in new_text_
  std::vector<Record> records_;
  std::vector<FixView> views_;
  // The quick steps': a word takes at least three bytes with its space, so
  // these slots suffice.
  std::array<FixView, longest_whole_line / 3 + 1> quick_views_;
  std::string new_text_;
  std::string wrapped_;
  std::vector<WithheldFix> withheld_;
};

}  // namespace hextab
