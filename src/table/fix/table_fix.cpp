#include "table/fix/table_fix.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "table/check/binary_start.hpp"
#include "table/check/finding_text.hpp"
#include "table/check/table_shape.hpp"
#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

constexpr bool is_any_hex(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr char upper(std::uint8_t c) {
  return static_cast<char>(c - ((c >= 'a' && c <= 'f') ? 'a' - 'A' : 0));
}
std::uint8_t byte_at(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

// Whether each fix replaces the text it names, within its line: the `size`
// bytes after a first line's byte order mark.
[[maybe_unused]] bool spans_inside(std::span<const FixView> fixes, std::size_t size) {
  return std::all_of(fixes.begin(), fixes.end(), [&](const FixView& fix) {
    return fix.column >= 1 && fix.column - 1 + fix.length <= size &&
           fix.old_text.size() == fix.length;
  });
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

bool is_clean_pair(std::string_view word) {
  const std::size_t at = pair_digits_at(word);
  return at != std::string_view::npos && is_hex_digit(byte_at(word, at)) &&
         is_hex_digit(byte_at(word, at + 1));
}

// Appends the pair `word` (as pair_digits_at takes it) with its digits in
// upper case and its prefix as written.
void append_upper_pair(std::string_view word, std::size_t digits_at, std::string& out) {
  out.append(word.substr(0, digits_at));
  out += upper(byte_at(word, digits_at));
  out += upper(byte_at(word, digits_at + 1));
}

// Appends `count` pairs of `digits` (a run, in any case) to `out` in upper
// case, one space between, the last pair first when `reversed`.
void append_pairs(std::string_view digits, bool reversed, std::string& out) {
  const std::size_t pairs = digits.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t at = 2 * (reversed ? pairs - 1 - i : i);
    if (i > 0) out += ' ';
    out += upper(byte_at(digits, at));
    out += upper(byte_at(digits, at + 1));
  }
}

// A run of this many digits may be one 16-, 32- or 64-bit word.
constexpr bool may_be_a_word(std::size_t digits) {
  return digits == 4 || digits == 8 || digits == 16;
}

// Appends the fixed text of `word` to `out` and says which fix it is; false,
// `out` unchanged, when the word is clean or its bytes are in doubt, and
// then `doubt` says why when a fix could have mended it.
bool fix_word_into(std::string_view word, const FixOptions& options, std::string& out,
                   FixKind& kind, std::optional<NoFix>& doubt) {
  doubt.reset();
  if (const std::size_t at = pair_digits_at(word); at != std::string_view::npos) {
    if (is_hex_digit(byte_at(word, at)) && is_hex_digit(byte_at(word, at + 1))) return false;
    append_upper_pair(word, at, out);
    kind = FixKind::upper_case;
    return true;
  }
  const bool all_digits = std::all_of(
      word.begin(), word.end(), [](char c) { return is_any_hex(static_cast<std::uint8_t>(c)); });
  if (all_digits) {
    if (word.size() % 2 != 0) {
      doubt = NoFix::odd_run;
      return false;
    }
    if (may_be_a_word(word.size()) && options.words == WordOrder::unsplit) {
      doubt = NoFix::word_order;
      return false;
    }
    append_pairs(word, may_be_a_word(word.size()) && options.words == WordOrder::little, out);
    kind = FixKind::split_run;
    return true;
  }
  // Pairs joined by commas, semicolons or tabs; one comma or semicolon may
  // end the word. Nothing else: an empty place between two separators could
  // be a byte left out.
  std::string_view items = word;
  if (items.back() == ',' || items.back() == ';') items.remove_suffix(1);
  if (items.find_first_of(",;\t") == std::string_view::npos && items.size() == word.size()) {
    if (is_hex_word(word)) doubt = NoFix::not_pairs;  // 0x before a run
    return false;
  }
  const std::size_t start = out.size();
  while (true) {
    const std::size_t end = std::min(items.find_first_of(",;\t"), items.size());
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

// Whether the converter drops the pair that ends at `end` (the word's end)
// because a piece boundary falls between its digits and its separator.
// `separated`: a separator follows (else the end of the text closes it).
bool pair_is_cut(std::size_t end, bool separated) {
  return piece_of(end - 2) != piece_of(separated ? end : end - 1);
}

struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
};

// What a byte is to the quick path: a digit has quick_digit_bit, a
// lower-case one quick_lower_bit too; anything else neither.
constexpr std::uint8_t quick_lower_bit = 1;
constexpr std::uint8_t quick_digit_bit = 2;
constexpr std::array<std::uint8_t, 256> quick_classes = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = quick_digit_bit;
  for (int c = 'A'; c <= 'F'; ++c) classes[static_cast<std::size_t>(c)] = quick_digit_bit;
  for (int c = 'a'; c <= 'f'; ++c) {
    classes[static_cast<std::size_t>(c)] = quick_digit_bit | quick_lower_bit;
  }
  return classes;
}();

// Fixes one line at a time; keeps its buffers from line to line.
class LineFixer {
 public:
  enum class Quick : std::uint8_t { not_taken, unchanged, fixed };

  // The bytes before the next line's content in its first piece.
  void set_lead(std::size_t lead) { lead_ = lead; }

  // The line most tables are made of, taken in one pass: words that are
  // pairs in any case, or 0x or 0X and one, between spaces, within 98
  // characters (so no cut, no comment, no NUL, no Ctrl-Z). Anything else is
  // not taken, for fix() to follow.
  // `each`: the fixes are wanted one by one, else only counted.
  Quick fix_pairs_line(std::string_view content, std::uint64_t line, std::uint64_t first_column,
                       bool each) {
    if (!each) {
      const Quick quick = count_evenly_spaced_pairs(content);
      if (quick != Quick::not_taken) return quick;
    }
    return each ? fix_pairs_line<true>(content, line, first_column)
                : fix_pairs_line<false>(content, line, first_column);
  }

  // The commonest line of all, pairs with one space between ("0a 1b 2c"),
  // its fixes only counted: every third byte a space, the others digits,
  // checked with no branch but the one at the end.
  Quick count_evenly_spaced_pairs(std::string_view content) {
    const std::size_t size = content.size();
    if (lead_ + size > longest_whole_line || size % 3 != 2) return Quick::not_taken;
    views_.clear();
    new_text_.resize(size);
    const auto* in = reinterpret_cast<const std::uint8_t*>(content.data());
    char* out = new_text_.data();
    std::uint8_t digits = quick_digit_bit;
    bool spaced = true;
    std::size_t changed_words = 0;
    for (std::size_t at = 0; at < size; at += 3) {
      const std::uint8_t high = quick_classes[in[at]];
      const std::uint8_t low = quick_classes[in[at + 1]];
      digits &= high & low;
      changed_words += (high | low) & quick_lower_bit;
      out[at] = upper(in[at]);
      out[at + 1] = upper(in[at + 1]);
      if (at + 2 < size) {
        spaced = spaced && in[at + 2] == ' ';
        out[at + 2] = ' ';
      }
    }
    if (digits == 0 || !spaced) return Quick::not_taken;
    quick_fixes_ = {};
    fix_count_ = changed_words;
    return changed_words == 0 ? Quick::unchanged : Quick::fixed;
  }

  template <bool each>
  Quick fix_pairs_line(std::string_view content, std::uint64_t line, std::uint64_t first_column) {
    const std::size_t size = content.size();
    if (lead_ + size > longest_whole_line) return Quick::not_taken;
    views_.clear();
    // Every word fills a slot, kept only when it changed, so that random
    // case costs no mispredicted branch.
    FixView* views = quick_views_.data();
    std::size_t changed_words = 0;
    new_text_.resize(size);  // never grown below, so that the views stay valid
    const auto* in = reinterpret_cast<const std::uint8_t*>(content.data());
    char* out = new_text_.data();
    const std::string_view new_text(new_text_);
    std::size_t at = 0;
    while (at < size) {
      if (in[at] == ' ') {
        out[at] = ' ';
        ++at;
        continue;
      }
      std::size_t digits = at;
      if (in[at] == '0' && at + 1 < size && (in[at + 1] == 'x' || in[at + 1] == 'X')) digits += 2;
      const std::size_t end = digits + 2;
      if (end > size || (end < size && in[end] != ' ')) return Quick::not_taken;
      const std::uint8_t high = quick_classes[in[digits]];
      const std::uint8_t low = quick_classes[in[digits + 1]];
      if ((high & low & quick_digit_bit) == 0) return Quick::not_taken;
      for (std::size_t i = at; i < digits; ++i) out[i] = static_cast<char>(in[i]);
      out[digits] = upper(in[digits]);
      out[digits + 1] = upper(in[digits + 1]);
      if constexpr (each) {
        views[changed_words] = {FixKind::upper_case,
                                line,
                                first_column + at,
                                end - at,
                                std::string_view(content.data() + at, end - at),
                                std::string_view(new_text.data() + at, end - at)};
      }
      changed_words += (high | low) & quick_lower_bit;
      at = end;
    }
    quick_fixes_ = {views, each ? changed_words : 0};
    fix_count_ = changed_words;
    return changed_words == 0 ? Quick::unchanged : Quick::fixed;
  }

  // The fixed text of `content` (a line as stored, without its line end;
  // `separated`: a line end follows it), in new_text(), with its fixes in
  // fixes() and the fixes withheld in withheld(). False when nothing
  // changes.
  bool fix(std::string_view content, bool separated, std::string_view line_end, std::uint64_t line,
           std::uint64_t first_column) {
    records_.clear();
    views_.clear();
    withheld_.clear();
    quick_fixes_ = {};
    fix_count_ = 0;
    new_text_.clear();
    line_ = line;
    first_column_ = first_column;
    if (content.find('\0') != std::string_view::npos) {
      withhold_line(NoFix::nul, 0, {});
      return false;
    }
    if (find_words(content) != LineKind::table_text) return false;
    for (const Word& word : words_) {
      const std::string_view text = content.substr(word.start, word.end - word.start);
      if (!is_hex_word(text)) {
        withhold_line(NoFix::not_table_text, word.start, text);
        return false;
      }
    }

    bool all_clean = true;
    std::string_view first_in_doubt;
    std::size_t first_in_doubt_at = 0;
    std::size_t copied = 0;  // of content, into new_text_
    new_words_.clear();
    for (const Word& word : words_) {
      const std::string_view text = content.substr(word.start, word.end - word.start);
      new_text_.append(content.substr(copied, word.start - copied));
      const std::size_t new_start = new_text_.size();
      FixKind kind = FixKind::upper_case;
      std::optional<NoFix> doubt;
      if (fix_word_into(text, options_, new_text_, kind, doubt)) {
        records_.push_back(
            {kind, word.start, text.size(), new_start, new_text_.size() - new_start});
        // A run split into pairs is several clean words now.
        std::size_t at = new_start;
        while (at < new_text_.size()) {
          const std::size_t space = std::min(new_text_.find(' ', at), new_text_.size());
          new_words_.push_back({at, space});
          at = space + 1;
        }
      } else {
        new_text_.append(text);
        new_words_.push_back({new_start, new_text_.size()});
        if (!is_clean_pair(text)) {
          if (all_clean) {
            first_in_doubt = text;
            first_in_doubt_at = word.start;
          }
          all_clean = false;
          if (doubt) withheld_.push_back({*doubt, line, first_column + word.start, text});
        }
      }
      copied = word.end;
    }
    new_text_.append(content.substr(copied));

    const bool long_line = lead_ + content.size() > longest_whole_line ||
                           lead_ + new_text_.size() > longest_whole_line;
    if (long_line && !all_clean && (!records_.empty() || loses_a_pair(content, separated))) {
      // The pieces would move under a word that is not a clean pair.
      records_.clear();
      withhold_line(NoFix::pieces_would_move, first_in_doubt_at, first_in_doubt);
      return false;
    }
    bool wrapped = false;
    if (all_clean && lead_ + new_text_.size() > longest_whole_line) {
      const bool loses = std::any_of(new_words_.begin(), new_words_.end(), [&](const Word& word) {
        return pair_is_cut(lead_ + word.end, separated || word.end < new_text_.size());
      });
      if (loses) wrapped = wrap(line_end);
      if (loses && !wrapped) {
        // No room to wrap: the fixes would move the cut, and the pairs it
        // drops are in doubt.
        records_.clear();
        withhold_line(
            NoFix::no_room_to_wrap, words_.front().start,
            content.substr(words_.front().start, words_.front().end - words_.front().start));
        return false;
      }
    }
    if (records_.empty() && !wrapped) return false;

    for (const Record& record : records_) {
      views_.push_back({record.kind, line, first_column + record.column, record.length,
                        content.substr(record.column, record.length),
                        std::string_view(new_text_).substr(record.new_start, record.new_length)});
    }
    if (wrapped) {
      views_.push_back({FixKind::wrap, line, first_column, content.size(), content, wrapped_});
    }
    return true;
  }

  void set_options(const FixOptions& options) { options_ = options; }

  // Fixes withheld on the line fix() last took.
  std::span<const WithheldFix> withheld() const { return withheld_; }

  // A line longer than the fixer holds, copied as it is.
  std::span<const WithheldFix> withheld_too_long(std::uint64_t line) {
    withheld_.clear();
    withheld_.push_back({NoFix::line_too_long, line, 1, {}});
    return withheld_;
  }

  std::string_view new_text() const {
    if (!views_.empty() && views_.back().kind == FixKind::wrap) return wrapped_;
    return new_text_;
  }
  // The fixes of the line, when fix() made them or fix_pairs_line() was
  // asked for each; how many there are in any case.
  std::span<const FixView> fixes() const { return quick_fixes_.empty() ? views_ : quick_fixes_; }
  std::size_t fix_count() const { return fix_count_ != 0 ? fix_count_ : views_.size(); }

 private:
  struct Record {
    FixKind kind;
    std::size_t column;  // from 0, in the content
    std::size_t length;
    std::size_t new_start;
    std::size_t new_length;
  };

  // A line's withheld fix, of all of it; `at` from 0 in the content.
  void withhold_line(NoFix reason, std::size_t at, std::string_view word) {
    withheld_.push_back({reason, line_, first_column_ + at, word});
  }

  // Whether the converter drops a pair of the clean words of `content`
  // where they are stored now.
  bool loses_a_pair(std::string_view content, bool separated) const {
    return std::any_of(words_.begin(), words_.end(), [&](const Word& word) {
      return is_clean_pair(content.substr(word.start, word.end - word.start)) &&
             pair_is_cut(lead_ + word.end, separated || word.end < content.size());
    });
  }

  // What a line is by its first word: blank, a comment or address line, or
  // one to look at (table_text).
  enum class LineKind : std::uint8_t { blank_or_comment, table_text };

  // The words of the line into words_, and what the line is by its first.
  LineKind find_words(std::string_view content) {
    words_.clear();
    std::size_t at = 0;
    while (at < content.size()) {
      while (at < content.size() && is_word_separator(byte_at(content, at))) ++at;
      if (at == content.size()) break;
      const std::size_t start = at;
      while (at < content.size() && !is_word_separator(byte_at(content, at))) ++at;
      words_.push_back({start, at});
    }
    if (words_.empty()) return LineKind::blank_or_comment;
    return begins_comment_or_address(
               content.substr(words_[0].start, words_[0].end - words_[0].start))
               ? LineKind::blank_or_comment
               : LineKind::table_text;
  }

  // Breaks new_text_ (clean pairs only) at its spaces into lines of at most
  // 98 characters, ended as the line is; false when its first word does not
  // fit after its indent.
  bool wrap(std::string_view line_end) {
    wrapped_.clear();
    std::size_t line_start = 0;  // in wrapped_
    std::size_t copied = 0;      // of new_text_
    for (std::size_t i = 0; i < new_words_.size(); ++i) {
      const Word& word = new_words_[i];
      const std::size_t lead = line_start == 0 ? lead_ : 0;
      const std::size_t with_gap = lead + wrapped_.size() - line_start + (word.end - copied);
      if (with_gap <= longest_whole_line) {
        wrapped_.append(new_text_, copied, word.end - copied);
      } else if (i == 0) {
        return false;
      } else {
        wrapped_.append(line_end);
        line_start = wrapped_.size();
        wrapped_.append(new_text_, word.start, word.end - word.start);
      }
      copied = word.end;
    }
    // Spaces after the last word stay while they fit.
    const std::size_t trailing = new_text_.size() - copied;
    if ((line_start == 0 ? lead_ : 0) + wrapped_.size() - line_start + trailing <=
        longest_whole_line) {
      wrapped_.append(new_text_, copied, trailing);
    }
    return true;
  }

  std::vector<Word> words_;
  std::vector<Word> new_words_;  // in new_text_
  // Bytes before the line's first column in its first piece: the byte order
  // mark of the first line, which the converter reads as part of it.
  std::size_t lead_ = 0;
  std::vector<Record> records_;
  std::vector<FixView> views_;
  // The quick path's: a word takes at least three bytes with its space, so
  // these slots suffice.
  std::array<FixView, longest_whole_line / 3 + 1> quick_views_;
  std::span<const FixView> quick_fixes_;
  std::size_t fix_count_ = 0;  // of the quick path
  std::string new_text_;
  std::string wrapped_;
  std::vector<WithheldFix> withheld_;
  FixOptions options_;
  std::uint64_t line_ = 0;          // of the line fix() takes
  std::uint64_t first_column_ = 1;  // of its content
};

// The fixer as the table streams past: lines whole in a block are fixed where
// they are; one that spans blocks is gathered first.
class TableFixer {
 public:
  TableFixer(ByteSink& fixed, FixSink& fixes, LineObserver* lines, FixResult& result,
             const FixOptions& options, std::uint64_t first_line = 1)
      : fixed_(fixed), fixes_(fixes), lines_(lines), result_(result), line_(first_line) {
    line_fixer_.set_options(options);
  }

  void take(const std::uint8_t* bytes, std::size_t size) {
    const std::uint8_t* end = bytes + size;
    while (bytes < end) {
      const auto* line_feed = static_cast<const std::uint8_t*>(
          std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
      const std::uint8_t* stop = line_feed != nullptr ? line_feed + 1 : end;
      if (copying_long_line_) {
        const std::string_view part(reinterpret_cast<const char*>(bytes),
                                    static_cast<std::size_t>(stop - bytes));
        note_ctrl_z(part);
        write(bytes, part.size());
        if (lines_ != nullptr) lines_->unchanged_part(part, line_feed != nullptr);
      } else if (line_feed != nullptr && gathered_.empty()) {
        line_ended({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(stop - bytes)});
      } else {
        gathered_.append(reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(stop - bytes));
        if (line_feed != nullptr) {
          line_ended(gathered_);
          gathered_.clear();
        } else if (gathered_.size() > longest_fixed_line) {
          // Copied as it is: no fix, and no more memory for it.
          if (!text_ended_ && !passing_ && fixes_.wants_each()) {
            fixes_.withheld(line_fixer_.withheld_too_long(line_));
          }
          note_ctrl_z(gathered_);
          write(reinterpret_cast<const std::uint8_t*>(gathered_.data()), gathered_.size());
          if (lines_ != nullptr) lines_->unchanged_part(gathered_, false);
          gathered_.clear();
          copying_long_line_ = true;
        }
      }
      if (line_feed != nullptr) {
        if (copying_long_line_) ++line_;
        copying_long_line_ = false;
      }
      bytes = stop;
    }
  }

  void finish() {
    if (copying_long_line_ && lines_ != nullptr) lines_->unchanged_part({}, true);
    if (!gathered_.empty()) line_ended(gathered_);
    gathered_.clear();
  }

  // Every line from here on is kept as it is, with no fix and no reason.
  void pass_every_line() { passing_ = true; }

 private:
  void write(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return;
    std::memcpy(fixed_.room(size), bytes, size);
    fixed_.add(size);
  }
  void write(std::string_view text) {
    write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  // A Ctrl-Z ends the text: nothing after it is fixed.
  void note_ctrl_z(std::string_view stored) {
    if (!text_ended_ && stored.find(static_cast<char>(ctrl_z)) != std::string_view::npos) {
      text_ended_ = true;
    }
  }

  // One line as stored, with its line feed when it has one.
  void line_ended(std::string_view stored) {
    const std::uint64_t line = line_++;
    if (text_ended_ || passing_) {
      pass(stored);
      return;
    }
    if (stored.size() - (stored.ends_with('\n') ? 1 : 0) > longest_fixed_line) {
      // However it came (whole in a block, or gathered for a diff), a line
      // this long is never fixed, as one copied while it streams past.
      if (fixes_.wants_each()) fixes_.withheld(line_fixer_.withheld_too_long(line));
      note_ctrl_z(stored);
      pass(stored);
      return;
    }
    std::string_view prefix;  // a byte order mark, before the first column
    std::string_view content = stored;
    if (line == 1 && content.starts_with(utf_8_byte_order_mark)) {
      prefix = content.substr(0, utf_8_byte_order_mark.size());
      content.remove_prefix(utf_8_byte_order_mark.size());
    }
    line_fixer_.set_lead(prefix.size());
    std::string_view line_end;
    bool separated = false;
    {
      const std::size_t end_size = stored_line_end_size(content);
      const LineFixer::Quick quick = line_fixer_.fix_pairs_line(
          content.substr(0, content.size() - end_size), line, 1, fixes_.wants_each());
      if (quick == LineFixer::Quick::unchanged) {
        pass(stored);
        return;
      }
      if (quick == LineFixer::Quick::fixed) {
        changed(stored, prefix, line_fixer_.new_text(), content.substr(content.size() - end_size));
        return;
      }
    }
    const std::size_t z = content.find(static_cast<char>(ctrl_z));
    if (z != std::string_view::npos) {
      text_ended_ = true;
      line_end = content.substr(z);
      content = content.substr(0, z);
    } else if (const std::size_t end_size = stored_line_end_size(content); end_size > 0) {
      line_end = content.substr(content.size() - end_size);
      content.remove_suffix(end_size);
      separated = true;
    }
    // A last line without a line end is wrapped with LF: the lines before
    // it would say otherwise, but its fix is made from it alone, as a
    // finding shows it.
    const std::string_view wrap_line_end = separated ? line_end : std::string_view("\n");
    const bool fixed = line_fixer_.fix(content, separated, wrap_line_end, line, 1);
    if (fixes_.wants_each() && !line_fixer_.withheld().empty()) {
      fixes_.withheld(line_fixer_.withheld());
    }
    if (!fixed) {
      pass(stored);
      return;
    }
    changed(stored, prefix, line_fixer_.new_text(), line_end);
  }

  void changed(std::string_view stored, std::string_view prefix, std::string_view new_text,
               std::string_view line_end) {
    const std::size_t size = prefix.size() + new_text.size() + line_end.size();
    auto* out = reinterpret_cast<char*>(fixed_.room(size));
    // (An empty view may have no bytes at all to copy from.)
    for (const std::string_view part : {prefix, new_text, line_end}) {
      if (part.empty()) continue;
      std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    fixed_.add(size);
    assert(spans_inside(line_fixer_.fixes(), stored.size() - prefix.size()));
    if (fixes_.wants_each()) {
      fixes_.fixed(line_fixer_.fixes());
    } else {
      fixes_.counted(line_fixer_.fix_count());
    }
    result_.fixes += line_fixer_.fix_count();
    ++result_.lines_changed;
    result_.changed = true;
    if (lines_ != nullptr) {
      replaced_.assign(prefix).append(new_text).append(line_end);
      lines_->line(stored, replaced_);
    }
  }

  void pass(std::string_view stored) {
    write(stored);
    if (lines_ != nullptr) lines_->line(stored, stored);
  }

  ByteSink& fixed_;
  FixSink& fixes_;
  LineObserver* lines_;
  FixResult& result_;
  LineFixer line_fixer_;
  std::string gathered_;  // a line begun in an earlier block
  std::string replaced_;  // the new text of a changed line, for `lines_`
  bool copying_long_line_ = false;
  bool text_ended_ = false;
  bool passing_ = false;
  std::uint64_t line_;
};

}  // namespace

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
  }
  return "unknown";
}

std::optional<WordFix> fix_for_word(std::string_view word, const FixOptions& options) {
  WordFix fix;
  std::optional<NoFix> doubt;
  if (word.empty() || !fix_word_into(word, options, fix.text, fix.kind, doubt)) return std::nullopt;
  return fix;
}

std::string why_not_fixed(const WithheldFix& withheld) {
  const auto quoted = [](std::string_view word) {
    std::string text = "'";
    for (std::size_t at = 0; at < word.size() && at < 16; ++at) {
      text += check::shown_byte(static_cast<std::uint8_t>(word[at]));
    }
    return text + (word.size() > 16 ? "...'" : "'");
  };
  switch (withheld.reason) {
    case NoFix::word_order: {
      const std::size_t digits = withheld.word.size();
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
    case NoFix::line_too_long:
      return "the line is longer than " + std::to_string(longest_fixed_line >> 20) +
             " MiB, more than the fixer holds";
  }
  return "";
}

FixResult fix_table(ByteSource& table, ByteSink& fixed, FixSink& fixes, LineObserver* lines,
                    std::size_t block_size, const FixOptions& options) {
  FixResult result;
  TableFixer fixer(fixed, fixes, lines, result, options);
  // Read ahead as far as it says whether the file is a table at all.
  ShapeAhead ahead(table, block_size);
  const NoTable no_table = ahead.decide();
  // A text that is not UTF-16: nothing in it is fixed when it looks binary
  // (a file of bytes, which that says), or when it is no table.
  const auto settle_text = [&](bool looks_binary) {
    if (looks_binary || !no_table.is_table()) fixer.pass_every_line();
    if (!looks_binary) result.no_table = no_table;
  };
  std::vector<std::uint8_t> block(block_size);
  // The start of the table, gathered until it tells UTF-16 from the rest,
  // and whether it looks binary; a UTF-16 table then whole, up to the limit.
  std::vector<std::uint8_t> start;
  Utf16Detector utf16_detector;
  BinaryStart binary;
  bool deciding = true;
  bool utf16 = false;
  for (;;) {
    const ByteSource::Result got = ahead.read(block.data(), block.size());
    if (got.error != 0) {
      result.read_error = got.error;
      return result;
    }
    if (got.count == 0) break;
    if (!deciding && !utf16) {
      fixer.take(block.data(), got.count);
      continue;
    }
    start.insert(start.end(), block.begin(),
                 block.begin() + static_cast<std::ptrdiff_t>(got.count));
    if (deciding) {
      utf16_detector.take({block.data(), got.count});
      binary.take({block.data(), got.count});
      if (!utf16_detector.decided()) continue;
      utf16 = utf16_detector.order() != Utf16Order::none;
      if (!utf16 && !binary.full()) continue;
      deciding = false;
      if (!utf16) settle_text(binary.looks_binary());
    }
    if (!utf16 || start.size() > longest_utf16_table) {
      // Read as it is stored: no UTF-16 fix for a table this large, and,
      // as the check says only that it is UTF-16, no fix of its words.
      if (utf16) fixer.pass_every_line();
      utf16 = false;
      fixer.take(start.data(), start.size());
      start = {};
    }
  }
  if (deciding && utf16_order(start) == Utf16Order::none) settle_text(binary.looks_binary());
  if (utf16 || deciding) {
    if (const std::optional<std::string> ascii = utf16_as_ascii(start)) {
      // Its text, once ASCII, decides whether it is a table.
      result.no_table =
          no_table_of({reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size()});
      if (!result.no_table.is_table()) {
        fixer.pass_every_line();
        fixer.take(start.data(), start.size());
        fixer.finish();
        return result;
      }
      const bool big_endian = utf16_order(start) == Utf16Order::big_endian;
      const FixView fix{FixKind::utf16, 1, 1, start.size(), big_endian ? "UTF-16BE" : "UTF-16LE",
                        "ASCII"};
      fixes.fixed({&fix, 1});
      ++result.fixes;
      result.changed = true;
      if (lines != nullptr) lines->reencoded();
      // The words of the text are fixed too, but against the ASCII: what a
      // diff of the lines would show is the change of encoding.
      TableFixer text_fixer(fixed, fixes, nullptr, result, options);
      text_fixer.take(reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size());
      text_fixer.finish();
      return result;
    }
    // UTF-16 that cannot be ASCII: the check says only that it is UTF-16,
    // so none of its words is fixed either.
    if (utf16_order(start) != Utf16Order::none) fixer.pass_every_line();
    fixer.take(start.data(), start.size());
  }
  fixer.finish();
  return result;
}

void fixes_of_line(std::string_view stored, std::uint64_t number, FixSink& fixes,
                   const FixOptions& options) {
  FixResult result;
  DiscardedBytes discard;
  TableFixer fixer(discard, fixes, nullptr, result, options, number);
  fixer.take(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
  fixer.finish();
}

std::optional<std::string> utf16_as_ascii(std::span<const std::uint8_t> table) {
  const Utf16Order order = utf16_order(table);
  if (order == Utf16Order::none || table.size() % 2 != 0) return std::nullopt;
  const bool big_endian = order == Utf16Order::big_endian;
  std::size_t at = utf_16_bom_order(table[0], table[1]) != Utf16Order::none ? 2 : 0;
  std::string text;
  text.reserve(table.size() / 2);
  for (; at < table.size(); at += 2) {
    const std::uint8_t high = big_endian ? table[at] : table[at + 1];
    const std::uint8_t low = big_endian ? table[at + 1] : table[at];
    if (high != 0 || low >= 0x80 || low == 0) return std::nullopt;
    text += static_cast<char>(low);
  }
  return text;
}

}  // namespace hextab
