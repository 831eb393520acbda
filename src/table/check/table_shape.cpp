#include "table/check/table_shape.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace hextab {
namespace {

constexpr bool is_any_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a byte is to the quick pass of shape_of_line: a hex digit in any
// case, a separator within a line (0), or anything else.
constexpr std::uint8_t quick_digit = 1;
constexpr std::uint8_t quick_other = 2;
constexpr std::array<std::uint8_t, 256> quick_classes = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    classes[byte] = is_any_hex_digit(static_cast<char>(byte)) ? quick_digit
                    : is_word_separator(byte)                 ? 0
                                                              : quick_other;
  }
  return classes;
}();

constexpr bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "#include", "#define<...>": a directive that only C's preprocessor has.
// (#if, #else and #error are left out: a comment of a table may well begin
// so.)
bool is_preprocessor_word(std::string_view word) {
  static constexpr std::array<std::string_view, 7> directives = {
      "include", "define", "undef", "ifdef", "ifndef", "endif", "pragma"};
  if (!word.starts_with('#')) return false;
  word.remove_prefix(1);
  return std::any_of(directives.begin(), directives.end(), [&](std::string_view directive) {
    return word.starts_with(directive) &&
           (word.size() == directive.size() || !is_identifier_byte(word[directive.size()]));
  });
}

// A brace that opens or closes a block or an initializer: one alone ("{",
// "};"), one that ends the line ("= {", "){"), one that begins it ("} else",
// "{0x44,").
bool is_brace(std::string_view word, bool first, bool last) {
  std::string_view bare = word;
  while (!bare.empty() && (bare.back() == ',' || bare.back() == ';')) bare.remove_suffix(1);
  if (bare == "{" || bare == "}") return true;
  if (first && (word.front() == '{' || word.front() == '}')) return true;
  return last && !bare.empty() && (bare.back() == '{' || bare.back() == '}');
}

// An assignment: "=" alone, or a name and then '=' ("x=1", "CFLAGS=-O2").
bool is_assignment(std::string_view word) {
  if (word == "=") return true;
  const std::size_t name_end = static_cast<std::size_t>(
      std::find_if_not(word.begin(), word.end(), is_identifier_byte) - word.begin());
  const bool name = name_end > 0 && !(word[0] >= '0' && word[0] <= '9');
  return name && name_end < word.size() && word[name_end] == '=';
}

CodeMark code_in_word(std::string_view word, bool first, bool last) {
  if (word.starts_with("/*") || word.ends_with("*/")) return CodeMark::block_comment;
  if (is_brace(word, first, last)) return CodeMark::brace;
  if (is_assignment(word)) return CodeMark::assignment;
  return CodeMark::none;
}

// A word as prose has them: two letters or more, one of them neither a hex
// digit nor x ("See", "mask", "zz"; not "G1", "0x0xAB", "/x").
bool is_prose_word(std::string_view word) {
  std::size_t letters = 0;
  bool other_letter = false;
  for (const char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) continue;
    ++letters;
    other_letter = other_letter || !(is_any_hex_digit(c) || c == 'x' || c == 'X');
  }
  return letters >= 2 && other_letter;
}

}  // namespace

const char* name_of(CodeMark mark) {
  switch (mark) {
    case CodeMark::none:
      return "";
    case CodeMark::preprocessor:
      return "a preprocessor line";
    case CodeMark::brace:
      return "a brace";
    case CodeMark::block_comment:
      return "a /* */ comment";
    case CodeMark::assignment:
      return "an assignment";
    case CodeMark::statement:
      return "a statement's ';'";
  }
  return "";
}

bool is_hex_word(std::string_view word) {
  std::string_view items = word;
  if (!items.empty() && (items.back() == ',' || items.back() == ';')) items.remove_suffix(1);
  bool digits_seen = false;
  while (true) {
    const std::size_t end = std::min(items.find_first_of(joining_bytes), items.size());
    std::string_view item = items.substr(0, end);
    if (!item.empty()) {
      if (item.size() > 1 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
        item.remove_prefix(2);
      }
      if (item.empty()) return false;
      for (const char c : item) {
        if (!is_any_hex_digit(c)) return false;
      }
      digits_seen = true;
    }
    if (end == items.size()) return digits_seen;
    items.remove_prefix(end + 1);
  }
}

ShapedLine shape_of_line(std::string_view content) {
  {
    // The commonest line, taken in one pass: hex digits in any case and
    // separators alone, so runs of digits, each a hex word.
    std::uint8_t seen = 0;
    for (const char c : content) seen |= quick_classes[static_cast<std::uint8_t>(c)];
    if (seen == quick_digit) return {LineShape::table_text, 0, CodeMark::none};
    if (seen == 0) return {};  // separators alone
  }
  // Where the word from `at` on begins, or the end.
  const auto word_from = [&](std::size_t at) {
    while (at < content.size() && is_word_separator(static_cast<std::uint8_t>(content[at]))) ++at;
    return at;
  };
  std::size_t start = word_from(0);
  if (start == content.size()) return {};
  const bool nul = content.find('\0') != std::string_view::npos;
  ShapedLine shaped{LineShape::table_text, 0, CodeMark::none};
  bool prose = false;
  std::string_view word;
  for (bool first = true; start < content.size(); first = false) {
    std::size_t end = start;
    while (end < content.size() && !is_word_separator(static_cast<std::uint8_t>(content[end]))) {
      ++end;
    }
    const std::string_view this_word = content.substr(start, end - start);
    if (!first && begins_comment(this_word)) break;  // a trailing comment
    word = this_word;
    std::size_t next = word_from(end);
    // The last word before a trailing comment ends the line's words.
    if (next < content.size() && begins_comment(content.substr(next, 2))) next = content.size();
    if (first && !nul && is_preprocessor_word(word)) {
      return {LineShape::code, start + 1, CodeMark::preprocessor};
    }
    if (first && !nul && begins_comment_or_address(word)) return {};
    if (!is_hex_word(word)) {
      if (shaped.column == 0) shaped.column = start + 1;
      shaped.shape = LineShape::other;
      if (nul) return shaped;
      if (const CodeMark mark = code_in_word(word, first, next == content.size());
          mark != CodeMark::none) {
        return {LineShape::code, shaped.column, mark};
      }
      prose = prose || is_prose_word(word);
    }
    start = next;
  }
  if (shaped.shape == LineShape::table_text) return shaped;
  // `word` is the last.
  if (word.size() >= 2 && word.ends_with(';')) {
    return {LineShape::code, shaped.column, CodeMark::statement};
  }
  if (prose) shaped.shape = LineShape::prose;
  return shaped;
}

std::string why_no_table(const NoTable& no_table) {
  if (no_table.code_line == 0) return "most lines are not table text";
  return "line " + std::to_string(no_table.code_line) + " is C code (" + name_of(no_table.mark) +
         ")";
}

namespace {

// How many words a line of pairs holds: every word a pair in any case, with
// or without 0x or 0X, within 98 characters; 0 for any other line.
std::size_t pairs_on_line(std::string_view content) {
  // (A CR before the line feed is its line end.)
  if (content.size() - (content.ends_with('\r') ? 1 : 0) > longest_whole_line) return 0;
  std::size_t pairs = 0;
  std::size_t at = 0;
  while (at < content.size()) {
    if (is_word_separator(static_cast<std::uint8_t>(content[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < content.size() && !is_word_separator(static_cast<std::uint8_t>(content[end]))) {
      ++end;
    }
    std::string_view word = content.substr(at, end - at);
    if (word.size() == 4 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      word.remove_prefix(2);
    }
    if (word.size() != 2 || !is_any_hex_digit(word[0]) || !is_any_hex_digit(word[1])) return 0;
    ++pairs;
    at = end;
  }
  return pairs;
}

}  // namespace

bool TableShape::take(std::span<const std::uint8_t> text) {
  if (decided_) return true;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), window - taken_));
  const auto* at = reinterpret_cast<const char*>(text.data());
  const char* const end = at + count;
  while (at < end) {
    const auto* line_feed =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = line_feed != nullptr ? line_feed : end;
    if (line_feed == nullptr) {
      line_.append(at, static_cast<std::size_t>(stop - at));
      break;
    }
    if (line_.empty()) {
      line_ended({at, static_cast<std::size_t>(stop - at)});  // whole in the run
    } else {
      line_.append(at, static_cast<std::size_t>(stop - at));
      line_ended(line_);
      line_.clear();
    }
    at = line_feed + 1;
  }
  taken_ += count;
  // A line that goes on past the window is not counted.
  if (taken_ == window) decide();
  return decided_;
}

void TableShape::finish() {
  if (decided_) return;
  if (!line_.empty()) line_ended(line_);
  decide();
}

void TableShape::line_ended(std::string_view content) {
  if (line_number_ == 1 && content.starts_with(utf_8_byte_order_mark)) {
    content.remove_prefix(utf_8_byte_order_mark.size());
  }
  const ShapedLine shaped = shape_of_line(content);
  if (shaped.shape == LineShape::table_text) {
    ++table_text_lines_;
    if (const std::size_t width = pairs_on_line(content); width > 0) {
      std::uint64_t& lines = lines_of_width_[width];
      if (++lines > lines_of_width_[usual_pairs_]) usual_pairs_ = static_cast<std::uint32_t>(width);
    }
  } else if (shaped.shape != LineShape::blank) {
    if (first_.line == 0) {
      first_.line = line_number_;
      first_.column = shaped.column;
    }
    if (shaped.shape == LineShape::prose) ++prose_lines_;
    if (shaped.shape == LineShape::code && first_.code_line == 0) {
      first_.code_line = line_number_;
      first_.mark = shaped.mark;
    }
  }
  ++line_number_;
}

void TableShape::decide() {
  decided_ = true;
  if (first_.code_line != 0 ||
      (prose_lines_ >= fewest_prose_lines && prose_lines_ > table_text_lines_)) {
    no_table_ = first_;
  }
  // One line is no habit.
  if (lines_of_width_[usual_pairs_] >= 2) no_table_.usual_pairs = usual_pairs_;
  line_.clear();
  line_.shrink_to_fit();
}

NoTable no_table_of(std::span<const std::uint8_t> stored) {
  TableShape shape;
  StoredText text;
  const auto run = [&](const std::uint8_t* from, const std::uint8_t* to) {
    shape.take({from, to});
  };
  text.take(stored.data(), stored.data() + stored.size(), run);
  text.finish(run);
  shape.finish();
  return shape.no_table();
}

ShapeAhead::ShapeAhead(ByteSource& table, std::size_t block_size)
    : table_(table),
      block_size_(
          std::max<std::size_t>(1, std::min<std::uint64_t>(block_size, TableShape::window))) {}

NoTable ShapeAhead::decide() {
  TableShape shape;
  StoredText text;
  const auto run = [&](const std::uint8_t* from, const std::uint8_t* to) {
    shape.take({from, to});
  };
  while (!shape.decided()) {
    if (held_capacity_ - held_size_ < block_size_) {
      // Room for one read more, left as it is until read into.
      const std::size_t capacity = std::max(2 * held_capacity_, held_size_ + block_size_);
      std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[capacity]);
      std::copy_n(held_.get(), held_size_, room.get());
      held_ = std::move(room);
      held_capacity_ = capacity;
    }
    std::uint8_t* const read_at = held_.get() + held_size_;
    const Result got = table_.read(read_at, block_size_);
    held_size_ += got.count;
    if (got.error != 0) {
      error_ = got.error;
      return {};
    }
    if (got.count == 0) {
      ended_ = true;
      text.finish(run);
      shape.finish();
      break;
    }
    if (text.take(read_at, read_at + got.count, run) != nullptr || text.ended()) shape.finish();
  }
  return shape.no_table();
}

ByteSource::Result ShapeAhead::read(std::uint8_t* buffer, std::size_t capacity) {
  if (handed_ < held_size_) {
    const std::size_t count = std::min(capacity, held_size_ - handed_);
    std::copy_n(held_.get() + handed_, count, buffer);
    handed_ += count;
    if (handed_ == held_size_) {
      held_.reset();
      held_size_ = held_capacity_ = handed_ = 0;
    }
    return {count, 0};
  }
  if (error_ != 0) return {0, error_};
  if (ended_) return {};
  return table_.read(buffer, capacity);
}

}  // namespace hextab
