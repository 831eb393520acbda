// The fixes of a line word by word: the line fixer's step for each line its
// quick steps do not take (a comment, separators, runs, a long line, a
// Ctrl-Z), which finds the line's words, fixes each that a fix mends, and
// decides for the whole line where the cut of a long line would move or a
// wrap keeps its pairs; and the unsafe fixes, which delete a comment line,
// an address line at its own offset, or a trailing comment (fixes.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/fix/fixes.hpp"

namespace hextab {

// The bytes that the lines before a line give, of those that are no comment
// or address lines and without their trailing comments, as the table
// stands: where an address line's own offset is. Asked for only at an
// address line that could be at its own offset, so that the count of many
// lines is made in one pass then.
class BytesBefore {
 public:
  virtual std::uint64_t count() = 0;

 protected:
  ~BytesBefore() = default;
};

// Where a line stands in its table, for its unsafe fixes.
struct LinePlace {
  BytesBefore* bytes_before = nullptr;  // none: no byte comes before
  std::string_view stored_end;          // its line end as stored, CR LF or LF; none for the last
  bool ends_text = false;               // it holds the Ctrl-Z that ends the text
};

// The bytes that `text` gives as the start of a line of a table, after
// `lead` bytes of its first piece (a byte order mark); `separated`: a
// separator follows it, else the end of the text.
std::uint64_t bytes_given(std::string_view text, std::size_t lead, bool separated);

class WordByWordFixer {
 public:
  explicit WordByWordFixer(const FixOptions& options) : options_(options) {}

  // Fixes `content`, line `line` as stored without its line end (and up to a
  // Ctrl-Z), after `lead` bytes of its first piece that are before its first
  // column (a byte order mark); `separated`: a line end follows it;
  // `line_end`: what ends the lines of a wrap. False when nothing changes.
  // Either way, withheld() says why fixes were not made, and offered() what
  // unsafe fixes were not made.
  bool fix(std::string_view content, bool separated, std::string_view line_end, std::uint64_t line,
           std::size_t lead, const LinePlace& place = {});

  // What fix() made of the line: its new text (for a wrap, the new lines;
  // empty for a line deleted), its fixes in the order of the text, a
  // trailing comment's deletion and then a wrap last.
  std::string_view new_text() const { return wrapped_ ? wrapped_text_ : new_text_; }
  std::span<const FixView> fixes() const { return views_; }
  std::span<const WithheldFix> withheld() const { return withheld_; }
  std::span<const FixView> offered() const { return offered_; }
  // The line is deleted, its line end too.
  bool deletes_line() const { return deletes_line_; }
  // The text of the line as it stands whose bytes BytesBefore counts: none
  // of a comment or address line, and none of a trailing comment; and
  // whether a separator follows it.
  std::string_view data_text() const { return data_text_; }
  bool data_separated() const { return data_separated_; }

  // How many pairs a line of a wrap takes at most, within 98 characters:
  // `pairs` (the table's usual width, see NoTable::usual_pairs), or
  // default_wrap_pairs for 0.
  static constexpr std::uint32_t default_wrap_pairs = 32;
  void set_wrap_pairs(std::uint32_t pairs) {
    wrap_pairs_ = pairs != 0 ? pairs : default_wrap_pairs;
  }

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
  // What the pass over the words of a line found.
  struct WordsFixed {
    bool all_clean = true;  // every word kept is a clean pair
    const Word* first_in_doubt = nullptr;
  };

  // The steps of fix().
  bool fix_whole_line(std::string_view content, bool separated, const LinePlace& place);
  void find_trailing_comment(std::string_view content);
  bool fix_words_of(std::string_view content, bool separated, std::string_view line_end,
                    bool comment_kept);
  bool is_table_text(std::string_view content);
  WordsFixed fix_words(std::string_view content, bool comment_kept);
  bool settle_long_line(std::string_view content, bool separated, std::string_view line_end,
                        const WordsFixed& words);
  void list_records(std::string_view content);

  void withhold_line(NoFix reason, std::size_t at, std::string_view word);
  bool loses_a_pair(std::string_view content, bool separated) const;
  bool find_words(std::string_view content);
  bool wrap(std::string_view line_end);

  FixOptions options_;
  std::uint32_t wrap_pairs_ = default_wrap_pairs;
  std::uint64_t line_ = 0;
  // Bytes before the line's first column in its first piece.
  std::size_t lead_ = 0;
  std::vector<Word> words_;
  std::vector<Word> new_words_;  // in new_text_
  std::vector<Record> records_;
  std::vector<FixView> views_;
  std::string new_text_;
  bool wrapped_ = false;
  std::string wrapped_text_;
  std::vector<WithheldFix> withheld_;
  std::vector<FixView> offered_;  // the unsafe fix not made
  bool deletes_line_ = false;
  std::string_view data_text_;
  bool data_separated_ = false;
  // A trailing comment: where its first word is, and where the words before
  // it end, in the content; npos when the line has none.
  Word comment_word_;
  std::size_t data_end_ = std::string_view::npos;
};

}  // namespace hextab
