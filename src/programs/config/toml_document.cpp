/*
 * Reads a simple subset of TOML in one forward pass, copying none of its text. The entry point
 * hands the text to a reader whose methods share one cursor: each starts where the last one
 * stopped, and a false goes straight up and ends the reading. Nothing backs up, so after a false
 * the half-filled document is dropped whole. Keys and strings in the result are views into the
 * given text, which must outlive the document.
 */
#include "programs/config/toml_document.hpp"

#include <algorithm>

namespace hextab::config {
namespace {

// A reader of plain TOML: each step returns false for text it does not
// take, which the library then reads.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : text_(text) {}

  bool read(TomlDocument& document) {
    // Room for a file's keys, so that they are not moved as it grows.
    document.top.reserve(8);
    // Where the next key goes: the top at first, then the newest section. Adding a section may
    // move the earlier ones, so this is set anew after each header, before it is used again.
    std::vector<TomlEntry>* entries = &document.top;
    for (;;) {
      skip_blanks();
      if (at_end()) return true;
      const char c = text_[at_];
      if (c == '\n' || c == '\r' || c == '#') {
        if (!end_of_line()) return false;
      } else if (c == '[') {
        constexpr std::string_view header = "[[per-file]]";
        // Only this exact spelling passes: [per-file], another table's name or blanks inside the
        // brackets give false.
        if (text_.substr(at_, header.size()) != header) return false;
        TomlSection& section = document.per_file.emplace_back();
        section.at = position();
        section.entries.reserve(4);
        advance(header.size());
        skip_blanks();
        if (!end_of_line()) return false;
        entries = &section.entries;
      } else {
        TomlEntry entry;
        if (!key_value(entry)) return false;
        // per-file as a key, or a key given twice: the library's to say.
        if (entries == &document.top && entry.key == "per-file") return false;
        // Looks only in the current list, so two sections may each hold the same key.
        const bool twice = std::any_of(entries->begin(), entries->end(),
                                       [&](const TomlEntry& e) { return e.key == entry.key; });
        if (twice) return false;
        entries->push_back(std::move(entry));
        skip_blanks();
        if (!end_of_line()) return false;
      }
    }
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  // The column counts bytes from 1, a tab as one: at offset 10 in a line that starts at 8, it is
  // 3.
  Position position() const { return {line_, static_cast<std::uint32_t>(at_ - line_start_ + 1)}; }
  // Leaves the line count alone, so it must not be used to cross a line end.
  void advance(std::size_t count) { at_ += count; }

  void skip_blanks() {
    while (!at_end() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }

  // A comment, if any, then the line's end (or the text's).
  bool end_of_line() {
    if (!at_end() && text_[at_] == '#') {
      while (!at_end() && text_[at_] != '\n' && text_[at_] != '\r') {
        if (!plain(text_[at_])) return false;
        ++at_;
      }
    }
    // The last line needs no line end.
    if (at_end()) return true;
    if (text_[at_] == '\r') {
      // CR LF counts as one line end; a CR alone is refused.
      if (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n') return false;
      ++at_;
    }
    if (text_[at_] != '\n') return false;
    ++at_;
    ++line_;
    line_start_ = at_;
    return true;
  }

  // ASCII that may stand in a comment or a string: no control character
  // but the tab.
  static bool plain(char c) { return c == '\t' || (c >= ' ' && c < 0x7F); }

  static bool bare(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  }

  bool key_value(TomlEntry& entry) {
    entry.at = position();
    const std::size_t start = at_;
    while (!at_end() && bare(text_[at_])) ++at_;
    // No bare character here, as with a quoted key. A dotted key such as a.b fails below instead,
    // where '=' is expected.
    if (at_ == start) return false;
    entry.key = text_.substr(start, at_ - start);
    skip_blanks();
    if (at_end() || text_[at_] != '=') return false;
    ++at_;
    skip_blanks();
    return value(entry.value, true);
  }

  // Blanks, line ends and comments between the items of a list.
  bool skip_in_list() {
    for (;;) {
      skip_blanks();
      // The text ended before the list's closing bracket.
      if (at_end()) return false;
      const char c = text_[at_];
      if (c != '\n' && c != '\r' && c != '#') return true;
      if (!end_of_line()) return false;
    }
  }

  bool value(TomlValue& value, bool lists) {
    if (at_end()) return false;
    value.at = position();
    const char c = text_[at_];
    if (c == '"' || c == '\'') return string(value, c);
    // Items are read with `lists` false, so a list inside a list is refused and the recursion
    // stays one level deep.
    if (c == '[') return lists && list(value);
    if (c == 't' || c == 'f') return boolean(value);
    return integer(value);
  }

  bool string(TomlValue& value, char quote) {
    // Not """ nor ''': those are of many lines.
    if (text_.substr(at_, 2) == std::string_view(quote == '"' ? "\"\"" : "''")) {
      // At the very end of the text this takes just the two quotes, which differ from three, so an
      // empty string there is accepted.
      if (text_.substr(at_, 3) != std::string_view(quote == '"' ? "\"\"\"" : "'''")) {
        value.kind = TomlValue::Kind::string;
        value.type = "a string";
        advance(2);
        return true;  // the empty string
      }
      return false;
    }
    const std::size_t start = ++at_;
    while (!at_end() && text_[at_] != quote) {
      // An escape would need text that differs from the file's, which a view cannot give; between
      // single quotes a backslash stands for itself. A line end is not plain, so an unclosed
      // string stops here.
      if (!plain(text_[at_]) || (quote == '"' && text_[at_] == '\\')) return false;
      ++at_;
    }
    if (at_end()) return false;
    value.kind = TomlValue::Kind::string;
    value.type = "a string";
    value.text = text_.substr(start, at_ - start);
    ++at_;
    return true;
  }

  bool list(TomlValue& value) {
    ++at_;
    value.kind = TomlValue::Kind::list;
    value.type = "a list";
    value.items.reserve(4);
    for (;;) {
      if (!skip_in_list()) return false;
      // Tested before each item, so [] and a comma after the last item, as in [1, 2,], are both
      // taken.
      if (text_[at_] == ']') break;
      // The parameter hides the method of the same name, hence `this->`.
      if (!this->value(value.items.emplace_back(), false)) return false;
      if (!skip_in_list()) return false;
      if (text_[at_] == ',') {
        ++at_;
      } else if (text_[at_] != ']') {
        return false;
      }
    }
    ++at_;
    return true;
  }

  // Whether the word that began at `start` ends here, as a value does.
  bool word_ends() const {
    if (at_end()) return true;
    const char c = text_[at_];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == ',' || c == ']';
  }

  bool boolean(TomlValue& value) {
    const bool yes = text_.substr(at_, 4) == "true";
    if (!yes && text_.substr(at_, 5) != "false") return false;
    advance(yes ? 4 : 5);
    // Refuses a longer word such as "trueish".
    if (!word_ends()) return false;
    value.kind = TomlValue::Kind::boolean;
    value.type = "a boolean";
    value.boolean = yes;
    return true;
  }

  // Decimal, with no '_', no leading zero and within 64 bits.
  bool integer(TomlValue& value) {
    bool negative = false;
    if (text_[at_] == '+' || text_[at_] == '-') {
      negative = text_[at_] == '-';
      ++at_;
    }
    const std::size_t start = at_;
    std::uint64_t magnitude = 0;
    while (!at_end() && text_[at_] >= '0' && text_[at_] <= '9') {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
      if (magnitude > (std::uint64_t{1} << 62)) return false;
      ++at_;
    }
    const std::size_t digits = at_ - start;
    // A sign alone has no digits; "0" passes but "-05" does not, as `start` lies after the sign.
    // "1.5" and "0x10" stop at a character that ends no value.
    if (digits == 0 || (digits > 1 && text_[start] == '0') || !word_ends()) return false;
    value.kind = TomlValue::Kind::integer;
    value.type = "an integer";
    value.integer =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::uint32_t line_ = 1;
  // Offset of the current line's first byte, moved together with `line_` in end_of_line.
  std::size_t line_start_ = 0;
};

}  // namespace

// An empty text gives an empty document, not nullopt. `per_file_value` stays unset here, since the
// forms that would fill it are refused.
std::optional<TomlDocument> read_plain_toml(std::string_view text) {
  TomlDocument document;
  PlainReader reader(text);
  if (!reader.read(document)) return std::nullopt;
  return document;
}

}  // namespace hextab::config
