#include "table/fix/word_line_fix.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "table/check/table_shape.hpp"
#include "table/fix/word_fix.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

}  // namespace

bool WordByWordFixer::fix(std::string_view content, bool separated, std::string_view line_end,
                          std::uint64_t line, std::size_t lead, const LinePlace& place) {
  line_ = line;
  lead_ = lead;
  records_.clear();
  views_.clear();
  withheld_.clear();
  offered_.clear();
  new_text_.clear();
  wrapped_ = false;
  deletes_line_ = false;
  data_text_ = {};
  data_separated_ = false;
  data_end_ = std::string_view::npos;
  if (!find_words(content)) {
    return !words_.empty() && fix_whole_line(content, separated, place);
  }
  find_trailing_comment(content);
  const bool commented = data_end_ != std::string_view::npos;
  const bool comment_goes = commented && options_.unsafe;
  const std::string_view data = commented ? content.substr(0, data_end_) : content;
  data_text_ = data;
  data_separated_ = separated || commented;
  // The fixes of the words are made in the line as it is to be: without its
  // trailing comment when that goes, else with it, whose words then stand
  // where a long line's cut must not move.
  const std::string_view kept = comment_goes ? data : content;
  bool changed = fix_words_of(kept, separated, line_end, commented && !comment_goes);
  if (!changed) {
    records_.clear();
    views_.clear();
    wrapped_ = false;
    new_text_.assign(kept);
  }
  if (!commented) return changed;
  const FixView deletion{
      FixKind::delete_comment,   line_, 1 + data_end_, content.size() - data_end_,
      content.substr(data_end_), {}};
  if (!comment_goes) {
    offered_.push_back(deletion);
    return changed;
  }
  views_.insert(wrapped_ ? views_.end() - 1 : views_.end(), deletion);
  return true;
}

bool WordByWordFixer::fix_words_of(std::string_view content, bool separated,
                                   std::string_view line_end, bool comment_kept) {
  if (!is_table_text(content)) return false;
  const WordsFixed words = fix_words(content, comment_kept);
  if (!settle_long_line(content, separated, line_end, words)) return false;
  if (records_.empty() && !wrapped_) return false;
  list_records(content);
  return true;
}

// A comment or address line: deleted, when it is a comment that gives
// bytes, or an address at its own offset, whether it gives bytes or not.
bool WordByWordFixer::fix_whole_line(std::string_view content, bool separated,
                                     const LinePlace& place) {
  if (place.ends_text) return false;
  const std::string_view first = content.substr(words_[0].start, words_[0].end - words_[0].start);
  if (begins_comment(first)) {
    if (bytes_given(content, lead_, separated) == 0) return false;
  } else {
    const std::optional<std::uint64_t> address =
        words_.size() == 1 ? address_of(first) : std::nullopt;
    if (!address) return false;
    const std::uint64_t before = place.bytes_before != nullptr ? place.bytes_before->count() : 0;
    if (*address != before) {
      withheld_.push_back(
          {NoFix::not_at_own_offset, line_, 1 + words_[0].start, first, before, *address});
      return false;
    }
  }
  const std::size_t size = content.size() + place.stored_end.size();
  const FixView deletion{FixKind::delete_line, line_, 1, size, {content.data(), size}, {}};
  if (!options_.unsafe) {
    offered_.push_back(deletion);
    return false;
  }
  views_.push_back(deletion);
  deletes_line_ = true;
  return true;
}

// A later word that begins a comment: the words from it on are the
// trailing comment's, and the spaces before it go with it.
void WordByWordFixer::find_trailing_comment(std::string_view content) {
  for (std::size_t i = 1; i < words_.size(); ++i) {
    if (!begins_comment(content.substr(words_[i].start, words_[i].end - words_[i].start))) {
      continue;
    }
    comment_word_ = words_[i];
    data_end_ = words_[i - 1].end;
    words_.resize(i);
    return;
  }
}

std::uint64_t bytes_given(std::string_view text, std::size_t lead, bool separated) {
  static constexpr std::uint8_t separator = ' ';
  ScanState state;
  state.piece_length = static_cast<std::uint32_t>(lead);
  std::vector<std::uint8_t> scanned(scan_capacity(text.size() + 1));
  std::size_t count = scan_text({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                state, scanned.data());
  // What ends it closes a pair waiting, as a separator in its place would.
  count += separated ? scan_text({&separator, 1}, state, scanned.data() + count)
                     : finish_text(state, scanned.data() + count);
  return count;
}

// Whether the line is table text, whose words a fix may mend: no NUL, and
// every word before a trailing comment a hex word (find_words found them,
// and a first word that begins no comment).
bool WordByWordFixer::is_table_text(std::string_view content) {
  if (content.find('\0') != std::string_view::npos) {
    withhold_line(NoFix::nul, 0, {});
    return false;
  }
  for (const Word& word : words_) {
    const std::string_view text = content.substr(word.start, word.end - word.start);
    if (!is_hex_word(text)) {
      withhold_line(NoFix::not_table_text, word.start, text);
      return false;
    }
  }
  return true;
}

// Each word's fix into new_text_ and records_, the words of new_text_ into
// new_words_ (a run split into pairs is several clean words now), and each
// word's withheld fix into withheld_.
WordByWordFixer::WordsFixed WordByWordFixer::fix_words(std::string_view content,
                                                       bool comment_kept) {
  WordsFixed found;
  std::size_t copied = 0;  // of content, into new_text_
  new_words_.clear();
  for (const Word& word : words_) {
    const std::string_view text = content.substr(word.start, word.end - word.start);
    new_text_.append(content.substr(copied, word.start - copied));
    const std::size_t new_start = new_text_.size();
    FixKind kind = FixKind::upper_case;
    std::optional<NoFix> doubt;
    if (fix_word_into(text, options_, new_text_, kind, doubt)) {
      records_.push_back({kind, word.start, text.size(), new_start, new_text_.size() - new_start});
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
        if (found.all_clean) found.first_in_doubt = &word;
        found.all_clean = false;
        if (doubt) withheld_.push_back({*doubt, line_, 1 + word.start, text});
      }
    }
    copied = word.end;
  }
  new_text_.append(content.substr(copied));
  // The words of a trailing comment kept are in doubt: what they give is
  // nobody's.
  if (comment_kept && found.all_clean) {
    found.all_clean = false;
    found.first_in_doubt = &comment_word_;
  }
  return found;
}

// A line longer than the cut: false, with the reason withheld, where its
// fixes would move the pieces under a word that is not a clean pair, or
// would move the cut where a wrap cannot go; wrapped_ when a wrap keeps
// every pair.
bool WordByWordFixer::settle_long_line(std::string_view content, bool separated,
                                       std::string_view line_end, const WordsFixed& words) {
  const bool long_line =
      lead_ + content.size() > longest_whole_line || lead_ + new_text_.size() > longest_whole_line;
  if (long_line && !words.all_clean && (!records_.empty() || loses_a_pair(content, separated))) {
    records_.clear();
    const Word& word = *words.first_in_doubt;
    withhold_line(NoFix::pieces_would_move, word.start,
                  content.substr(word.start, word.end - word.start));
    return false;
  }
  if (!words.all_clean || lead_ + new_text_.size() <= longest_whole_line) return true;
  const bool loses = std::any_of(new_words_.begin(), new_words_.end(), [&](const Word& word) {
    return pair_is_cut(lead_ + word.end, separated || word.end < new_text_.size());
  });
  if (!loses) return true;
  wrapped_ = wrap(line_end);
  if (wrapped_) return true;
  // No room to wrap: the fixes would move the cut, and the pairs it drops
  // are in doubt.
  records_.clear();
  const Word& first = words_.front();
  withhold_line(NoFix::no_room_to_wrap, first.start,
                content.substr(first.start, first.end - first.start));
  return false;
}

// The fixes records_ holds, and the wrap, as views of the line and of its
// new text.
void WordByWordFixer::list_records(std::string_view content) {
  for (const Record& record : records_) {
    views_.push_back({record.kind, line_, 1 + record.column, record.length,
                      content.substr(record.column, record.length),
                      std::string_view(new_text_).substr(record.new_start, record.new_length)});
  }
  if (wrapped_) views_.push_back({FixKind::wrap, line_, 1, content.size(), content, wrapped_text_});
}

// A line's withheld fix, of all of it; `at` from 0 in the content.
void WordByWordFixer::withhold_line(NoFix reason, std::size_t at, std::string_view word) {
  withheld_.push_back({reason, line_, 1 + at, word});
}

// Whether the converter drops a pair of the clean words of `content` where
// they are stored now.
bool WordByWordFixer::loses_a_pair(std::string_view content, bool separated) const {
  return std::any_of(words_.begin(), words_.end(), [&](const Word& word) {
    return is_clean_pair(content.substr(word.start, word.end - word.start)) &&
           pair_is_cut(lead_ + word.end, separated || word.end < content.size());
  });
}

// The words of the line into words_; whether the line is one to look at,
// not blank and not a comment or address line by its first word.
bool WordByWordFixer::find_words(std::string_view content) {
  words_.clear();
  std::size_t at = 0;
  while (at < content.size()) {
    while (at < content.size() && is_word_separator(byte_at(content, at))) ++at;
    if (at == content.size()) break;
    const std::size_t start = at;
    while (at < content.size() && !is_word_separator(byte_at(content, at))) ++at;
    words_.push_back({start, at});
  }
  if (words_.empty()) return false;
  return !begins_comment_or_address(
      content.substr(words_[0].start, words_[0].end - words_[0].start));
}

// Breaks new_text_ (clean pairs only) at its spaces into lines of at most
// wrap_pairs_ pairs and 98 characters, ended as the line is; false when its
// first word does not fit after its indent.
bool WordByWordFixer::wrap(std::string_view line_end) {
  wrapped_text_.clear();
  std::size_t line_start = 0;  // in wrapped_text_
  std::size_t copied = 0;      // of new_text_
  std::size_t pairs = 0;       // on the line going on
  for (std::size_t i = 0; i < new_words_.size(); ++i) {
    const Word& word = new_words_[i];
    const std::size_t lead = line_start == 0 ? lead_ : 0;
    const std::size_t with_gap = lead + wrapped_text_.size() - line_start + (word.end - copied);
    if (with_gap <= longest_whole_line && (i == 0 || pairs < wrap_pairs_)) {
      wrapped_text_.append(new_text_, copied, word.end - copied);
      ++pairs;
    } else if (i == 0) {
      return false;
    } else {
      wrapped_text_.append(line_end);
      line_start = wrapped_text_.size();
      wrapped_text_.append(new_text_, word.start, word.end - word.start);
      pairs = 1;
    }
    copied = word.end;
  }
  // Spaces after the last word stay while they fit.
  const std::size_t trailing = new_text_.size() - copied;
  if ((line_start == 0 ? lead_ : 0) + wrapped_text_.size() - line_start + trailing <=
      longest_whole_line) {
    wrapped_text_.append(new_text_, copied, trailing);
  }
  return true;
}

}  // namespace hextab
