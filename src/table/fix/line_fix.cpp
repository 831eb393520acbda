#include "table/fix/line_fix.hpp"

#include <algorithm>
#include <cassert>

#include "table/check/table_shape.hpp"
#include "table/fix/word_fix.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

// What a byte is to the quick steps: a digit has quick_digit_bit, a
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

// Whether each fix replaces the text it names, within its line: the `size`
// bytes after a first line's byte order mark.
[[maybe_unused]] bool spans_inside(std::span<const FixView> fixes, std::size_t size) {
  return std::all_of(fixes.begin(), fixes.end(), [&](const FixView& fix) {
    return fix.column >= 1 && fix.column - 1 + fix.length <= size &&
           fix.old_text.size() == fix.length;
  });
}

}  // namespace

const LineEdits& LineFixer::edits_of(std::string_view stored, std::uint64_t line, bool listed) {
  edits_ = LineEdits{};
  line_ = line;
  if (stored.size() - (stored.ends_with('\n') ? 1 : 0) > longest_fixed_line) {
    // However it came (whole in a block, or gathered for a diff), a line
    // this long is never fixed, as one copied while it streams past.
    edits_.withheld = withheld_too_long(line);
    edits_.ends_text = stored.find(static_cast<char>(ctrl_z)) != std::string_view::npos;
    return edits_;
  }
  std::string_view content = stored;
  if (line == 1 && content.starts_with(utf_8_byte_order_mark)) {
    edits_.prefix = content.substr(0, utf_8_byte_order_mark.size());
    content.remove_prefix(utf_8_byte_order_mark.size());
  }
  lead_ = edits_.prefix.size();

  // The line most tables are made of: pairs between spaces.
  const std::string_view text = content.substr(0, content.size() - stored_line_end_size(content));
  std::optional<std::size_t> quick;
  if (!listed) quick = count_evenly_spaced_pairs(text);
  if (!quick)
    quick = listed ? fix_spaced_pairs<true>(text, line) : fix_spaced_pairs<false>(text, line);
  if (quick) {
    edits_.changed = *quick > 0;
    edits_.new_text = std::string_view(new_text_.data(), text.size());
    edits_.line_end = content.substr(text.size());
    if (listed) edits_.fixes = {quick_views_.data(), *quick};
    edits_.fix_count = *quick;
    assert(spans_inside(edits_.fixes, content.size()));
    return edits_;
  }

  // Any other: word by word, up to a Ctrl-Z.
  bool separated = false;
  if (const std::size_t z = content.find(static_cast<char>(ctrl_z)); z != std::string_view::npos) {
    edits_.ends_text = true;
    edits_.line_end = content.substr(z);
    content = content.substr(0, z);
  } else if (const std::size_t end_size = stored_line_end_size(content); end_size > 0) {
    edits_.line_end = content.substr(content.size() - end_size);
    content.remove_suffix(end_size);
    separated = true;
  }
  // A last line without a line end is wrapped with LF: the lines before it
  // would say otherwise, but its fix is made from it alone, as a finding
  // shows it.
  const std::string_view wrap_line_end = separated ? edits_.line_end : std::string_view("\n");
  edits_.changed = fix_word_by_word(content, separated, wrap_line_end);
  edits_.withheld = withheld_;
  if (!edits_.changed) return edits_;
  const bool wrapped = views_.back().kind == FixKind::wrap;
  edits_.new_text = wrapped ? std::string_view(wrapped_) : std::string_view(new_text_);
  edits_.fixes = views_;
  edits_.fix_count = views_.size();
  assert(spans_inside(edits_.fixes, content.size()));
  return edits_;
}

std::span<const WithheldFix> LineFixer::withheld_too_long(std::uint64_t line) {
  withheld_.clear();
  withheld_.push_back({NoFix::line_too_long, line, 1, {}});
  return withheld_;
}

// The commonest line of all, pairs with one space between ("0a 1b 2c"), its
// fixes only counted: every third byte a space, the others digits, checked
// with no branch but the one at the end. How many fixes; nothing when the
// line is not of that shape.
std::optional<std::size_t> LineFixer::count_evenly_spaced_pairs(std::string_view content) {
  const std::size_t size = content.size();
  if (lead_ + size > longest_whole_line || size % 3 != 2) return std::nullopt;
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
    out[at] = upper_hex(in[at]);
    out[at + 1] = upper_hex(in[at + 1]);
    if (at + 2 < size) {
      spaced = spaced && in[at + 2] == ' ';
      out[at + 2] = ' ';
    }
  }
  if (digits == 0 || !spaced) return std::nullopt;
  return changed_words;
}

// Words that are pairs in any case, or 0x or 0X and one, between spaces,
// within 98 characters (so no cut, no comment, no NUL, no Ctrl-Z), taken in
// one pass; `listed`, each fix in quick_views_. How many fixes; nothing when
// the line is not of that shape.
template <bool listed>
std::optional<std::size_t> LineFixer::fix_spaced_pairs(std::string_view content,
                                                       std::uint64_t line) {
  const std::size_t size = content.size();
  if (lead_ + size > longest_whole_line) return std::nullopt;
  // Every word fills a slot, kept only when it changed, so that random case
  // costs no mispredicted branch.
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
    if (end > size || (end < size && in[end] != ' ')) return std::nullopt;
    const std::uint8_t high = quick_classes[in[digits]];
    const std::uint8_t low = quick_classes[in[digits + 1]];
    if ((high & low & quick_digit_bit) == 0) return std::nullopt;
    for (std::size_t i = at; i < digits; ++i) out[i] = static_cast<char>(in[i]);
    out[digits] = upper_hex(in[digits]);
    out[digits + 1] = upper_hex(in[digits + 1]);
    if constexpr (listed) {
      views[changed_words] = {FixKind::upper_case,
                              line,
                              1 + at,
                              end - at,
                              std::string_view(content.data() + at, end - at),
                              std::string_view(new_text.data() + at, end - at)};
    }
    changed_words += (high | low) & quick_lower_bit;
    at = end;
  }
  return changed_words;
}

// The fixed text of `content` (a line as stored, without its line end;
// `separated`: a line end follows it) in new_text_ or, wrapped, in
// wrapped_; its fixes in views_ and the fixes withheld in withheld_. False
// when nothing changes.
bool LineFixer::fix_word_by_word(std::string_view content, bool separated,
                                 std::string_view line_end) {
  records_.clear();
  views_.clear();
  withheld_.clear();
  new_text_.clear();
  if (!is_table_text(content)) return false;
  const WordsFixed words = fix_words(content);
  bool wrapped = false;
  if (!settle_long_line(content, separated, line_end, words, wrapped)) return false;
  if (records_.empty() && !wrapped) return false;
  list_records(content, wrapped);
  return true;
}

// Whether the line is table text, whose words a fix may mend: no NUL, a
// first word that begins no comment, every word a hex word.
bool LineFixer::is_table_text(std::string_view content) {
  if (content.find('\0') != std::string_view::npos) {
    withhold_line(NoFix::nul, 0, {});
    return false;
  }
  if (!find_words(content)) return false;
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
LineFixer::WordsFixed LineFixer::fix_words(std::string_view content) {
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
  return found;
}

// A line longer than the cut: false, with the reason withheld, where its
// fixes would move the pieces under a word that is not a clean pair, or
// would move the cut where a wrap cannot go; `wrapped` when a wrap keeps
// every pair.
bool LineFixer::settle_long_line(std::string_view content, bool separated,
                                 std::string_view line_end, const WordsFixed& words,
                                 bool& wrapped) {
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
  wrapped = wrap(line_end);
  if (wrapped) return true;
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
void LineFixer::list_records(std::string_view content, bool wrapped) {
  for (const Record& record : records_) {
    views_.push_back({record.kind, line_, 1 + record.column, record.length,
                      content.substr(record.column, record.length),
                      std::string_view(new_text_).substr(record.new_start, record.new_length)});
  }
  if (wrapped) views_.push_back({FixKind::wrap, line_, 1, content.size(), content, wrapped_});
}

// A line's withheld fix, of all of it; `at` from 0 in the content.
void LineFixer::withhold_line(NoFix reason, std::size_t at, std::string_view word) {
  withheld_.push_back({reason, line_, 1 + at, word});
}

// Whether the converter drops a pair of the clean words of `content` where
// they are stored now.
bool LineFixer::loses_a_pair(std::string_view content, bool separated) const {
  return std::any_of(words_.begin(), words_.end(), [&](const Word& word) {
    return is_clean_pair(content.substr(word.start, word.end - word.start)) &&
           pair_is_cut(lead_ + word.end, separated || word.end < content.size());
  });
}

// The words of the line into words_; whether the line is one to look at,
// not blank and not a comment or address line by its first word.
bool LineFixer::find_words(std::string_view content) {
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
// 98 characters, ended as the line is; false when its first word does not
// fit after its indent.
bool LineFixer::wrap(std::string_view line_end) {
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

}  // namespace hextab
