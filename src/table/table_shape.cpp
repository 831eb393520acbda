/*
 * Judges from the start of a table whether its text is hex pairs at all, or rather C code or
 * prose. shape_of_line() sorts a single line by its words; TableShape joins stretches of text into
 * lines, tallies their shapes and gives its verdict at the end of its window or at finish().
 * no_table_of() runs this over bytes in memory. ShapeAhead runs it over a source and keeps the
 * bytes it consumed, so that read() can still hand over the whole table from its first byte;
 * decide() therefore has to come before the first read().
 */
#include "table/table_shape.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "table/table_fix.hpp"

namespace hextab {
namespace {

constexpr bool is_any_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "#include", "#define<...>": a directive that only C's preprocessor has.
// (#if, #else and #error are left out: a comment of a table may well begin
// so.)
bool is_preprocessor_word(std::string_view word) {
  static constexpr std::array<std::string_view, 7> directives = {
      "include", "define", "undef", "ifdef", "ifndef", "endif", "pragma"};
  // The byte after the directive must not continue a name: "#define<X>" matches, "#included" does
  // not.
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
  // Trailing commas and semicolons come off first, so "};" and "}," both become "}". A word of
  // nothing else, such as ";;", leaves `bare` empty, which is why back() is guarded below.
  std::string_view bare = word;
  while (!bare.empty() && (bare.back() == ',' || bare.back() == ';')) bare.remove_suffix(1);
  if (bare == "{" || bare == "}") return true;
  if (first && (word.front() == '{' || word.front() == '}')) return true;
  return last && !bare.empty() && (bare.back() == '{' || bare.back() == '}');
}

// An assignment: "=" alone, or a name and then '=' ("x=1", "CFLAGS=-O2").
bool is_assignment(std::string_view word) {
  if (word == "=") return true;
  // "x=1" gives name_end 1 and word[1] is '=', so it matches; "x+=1" stops at '+', and "9=1"
  // begins with a digit, so neither does.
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
  // "0xAB" has three letters, yet all are hex digits or x, so it is no prose; "G1" has one letter
  // only.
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

// The column returned is that of the first word that is not hex, counted from 1, even when a later
// word gives the mark: "int x = 5;" yields column 1 with the mark of "=". Column 0 means that no
// such word was found.
ShapedLine shape_of_line(std::string_view content) {
  std::vector<std::string_view> words;
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < content.size();) {
    if (is_word_separator(static_cast<std::uint8_t>(content[at]))) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < content.size() && !is_word_separator(static_cast<std::uint8_t>(content[at]))) ++at;
    words.push_back(content.substr(start, at - start));
    starts.push_back(start);
  }
  if (words.empty()) return {};
  const bool nul = content.find('\0') != std::string_view::npos;
  // Tested before the comment check below, since a comment may begin with '#' too and would hide
  // the directive.
  if (!nul && is_preprocessor_word(words.front())) {
    return {LineShape::code, starts.front() + 1, CodeMark::preprocessor};
  }
  if (!nul && begins_comment_or_address(words.front())) return {};
  ShapedLine shaped{LineShape::table_text, 0, CodeMark::none};
  bool prose = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (is_hex_word(word)) continue;
    if (shaped.column == 0) shaped.column = starts[i] + 1;
    shaped.shape = LineShape::other;
    // A line with a NUL is never called code or prose, whatever its words look like.
    if (nul) return shaped;
    if (const CodeMark mark = code_in_word(word, i == 0, i + 1 == words.size());
        mark != CodeMark::none) {
      return {LineShape::code, shaped.column, mark};
    }
    prose = prose || is_prose_word(word);
  }
  if (shaped.shape == LineShape::table_text) return shaped;
  // Reached only when some word is not hex, and a lone ";" does not count: "return 0;" is a
  // statement.
  if (words.back().size() >= 2 && words.back().ends_with(';')) {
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

bool TableShape::take(std::span<const std::uint8_t> text) {
  if (decided_) return true;
  // Never underflows: taken_ stops at the window, where decide() makes later calls return early.
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), window - taken_));
  const auto* at = reinterpret_cast<const char*>(text.data());
  const char* const end = at + count;
  while (at < end) {
    const auto* line_feed =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = line_feed != nullptr ? line_feed : end;
    line_.append(at, static_cast<std::size_t>(stop - at));
    // The unfinished line stays in line_, and the next call appends to it.
    if (line_feed == nullptr) break;
    line_ended();
    at = line_feed + 1;
  }
  taken_ += count;
  // A line that goes on past the window is not counted.
  if (taken_ == window) decide();
  return decided_;
}

void TableShape::finish() {
  if (decided_) return;
  if (!line_.empty()) line_ended();
  decide();
}

void TableShape::line_ended() {
  std::string_view content = line_;
  if (line_number_ == 1 && content.starts_with(utf_8_byte_order_mark)) {
    content.remove_prefix(utf_8_byte_order_mark.size());
  }
  const ShapedLine shaped = shape_of_line(content);
  if (shaped.shape == LineShape::table_text) {
    ++table_text_lines_;
  } else if (shaped.shape != LineShape::blank) {
    // first_ keeps the earliest line that is neither table text nor blank, while code_line may
    // name a later one.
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
  line_.clear();
  ++line_number_;
}

void TableShape::decide() {
  decided_ = true;
  // One line of code settles it. Prose must reach its minimum and also outnumber table text, so a
  // tie still passes as a table; lines of shape `other` count for neither side.
  if (first_.code_line != 0 ||
      (prose_lines_ >= fewest_prose_lines && prose_lines_ > table_text_lines_)) {
    no_table_ = first_;
  }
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

// At least 1, because a read of zero bytes would be taken for the end of the table.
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
    const std::size_t size = held_.size();
    held_.resize(size + block_size_);
    const Result got = table_.read(held_.data() + size, block_size_);
    held_.resize(size + got.count);
    // No verdict on a failed read; the error is kept, and read() reports it after the bytes
    // already held.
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
    // A Ctrl-Z ends the judged text, but the bytes behind it stay in held_ and are handed over as
    // well.
    if (text.take(held_.data() + size, held_.data() + held_.size(), run) != nullptr ||
        text.ended()) {
      shape.finish();
    }
  }
  return shape.no_table();
}

// Held bytes go first, in as many calls as `capacity` needs, then the kept error or end, and only
// otherwise the source itself.
ByteSource::Result ShapeAhead::read(std::uint8_t* buffer, std::size_t capacity) {
  if (handed_ < held_.size()) {
    const std::size_t count = std::min(capacity, held_.size() - handed_);
    std::copy_n(held_.data() + handed_, count, buffer);
    handed_ += count;
    if (handed_ == held_.size()) {
      held_ = {};
      handed_ = 0;
    }
    return {count, 0};
  }
  if (error_ != 0) return {0, error_};
  if (ended_) return {};
  return table_.read(buffer, capacity);
}

}  // namespace hextab
