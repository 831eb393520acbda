#include "table/fix/line_fix.hpp"

#include <algorithm>
#include <cassert>

#include "table/fix/word_fix.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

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

// The commonest line of all, pairs with one space between ("0a 1b 2c"), its
// fixes only counted: every third byte a space, the others digits, checked
// with no branch but the one at the end. How many fixes; nothing when the
// line is not of that shape.
inline std::optional<std::size_t> LineFixer::count_evenly_spaced_pairs(std::string_view content,
                                                                       std::size_t& words) {
  const std::size_t size = content.size();
  if (lead_ + size > longest_whole_line || size % 3 != 2) return std::nullopt;
  words = (size + 1) / 3;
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
std::optional<std::size_t> LineFixer::fix_spaced_pairs(std::string_view content, std::uint64_t line,
                                                       std::size_t& words) {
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
  std::size_t word_count = 0;  // a local, which the stores of bytes cannot alias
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
    ++word_count;
    at = end;
  }
  words = word_count;
  return changed_words;
}

const LineEdits& LineFixer::edits_of(std::string_view stored, std::uint64_t line, bool listed,
                                     BytesBefore* bytes_before) {
  // Field by field, which costs less a line than clearing the whole.
  edits_.changed = false;
  edits_.prefix = {};
  edits_.new_text = {};
  edits_.line_end = {};
  edits_.fixes = {};
  edits_.fix_count = 0;
  edits_.withheld = {};
  edits_.offered = {};
  edits_.data_bytes = 0;
  edits_.data_text = {};
  edits_.data_separated = false;
  edits_.ends_text = false;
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
  std::size_t words = 0;
  if (!listed) quick = count_evenly_spaced_pairs(text, words);
  if (!quick) {
    quick = listed ? fix_spaced_pairs<true>(text, line, words)
                   : fix_spaced_pairs<false>(text, line, words);
  }
  if (quick) {
    // Every pair in upper case gives its byte; one with lower case, none.
    edits_.data_bytes = words - *quick;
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
  const LinePlace place{bytes_before, separated ? edits_.line_end : std::string_view(),
                        edits_.ends_text};
  edits_.changed = word_by_word_.fix(content, separated, wrap_line_end, line, lead_, place);
  edits_.withheld = word_by_word_.withheld();
  edits_.offered = word_by_word_.offered();
  edits_.data_text = word_by_word_.data_text();
  edits_.data_separated = word_by_word_.data_separated();
  if (!edits_.changed) return edits_;
  if (word_by_word_.deletes_line()) edits_.line_end = {};
  edits_.new_text = word_by_word_.new_text();
  edits_.fixes = word_by_word_.fixes();
  edits_.fix_count = edits_.fixes.size();
  // (A line's deletion takes its line end too.)
  assert(spans_inside(edits_.fixes, content.size() + place.stored_end.size()));
  return edits_;
}

std::span<const WithheldFix> LineFixer::withheld_too_long(std::uint64_t line) {
  too_long_ = {NoFix::line_too_long, line, 1, {}};
  return {&too_long_, 1};
}

}  // namespace hextab
