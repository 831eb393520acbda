// A small JSON reader for the tests that read hextab-check's reports: values
// as a tree, strings as UTF-8, numbers as doubles. Plain C++.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hextab::testing {

// Turns JSON text into a tree that tests can look through, and gives no value at all when the
// reader rejects the text. parse_json hands the text to a JsonReader, whose read calls itself for
// each member and element and moves one shared position forward. Each value in the tree sets its
// kind and the one field that goes with it, leaving the other fields at their defaults. A failure
// at any depth comes back as nullopt through every caller, so no partly built tree gets out.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // The member `key` of an object, or null.
  const JsonValue& operator[](const std::string& key) const {
    // The shared null has to be static because a reference to it is returned. Since its own object
    // is empty, lookups can be chained past a missing key. A value that is not an object acts the
    // same way.
    static const JsonValue none;
    const auto found = object.find(key);
    return found == object.end() ? none : found->second;
  }
  // Also true for an absent key, so this does not tell a missing member from a literal null.
  bool is_null() const { return kind == Kind::null; }
  // A value that is not a number gives 0. The number must not be negative, a fraction is cut off,
  // and whole numbers above 2^53 may already have been rounded as doubles.
  std::uint64_t count() const { return static_cast<std::uint64_t>(number); }
};

// Good for one parse: the position never returns to the start.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The one value of the text (spaces around it allowed), or nothing.
  std::optional<JsonValue> whole() {
    std::optional<JsonValue> value = read();
    skip_spaces();
    // Anything but spaces after the value rejects the whole text, so "1 2" gives nothing.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_spaces() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Spaces are skipped even when the character does not match; callers rely on this around
  // punctuation.
  bool take(char c) {
    skip_spaces();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Unlike take, this skips no spaces, so the second half of a surrogate pair must follow the
  // first directly.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // For example, 0xE9 is below 0x800 and becomes the two bytes C3 A9.
  static void put_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  std::optional<std::uint32_t> hex4() {
    // Checked once here, so the loop can read four characters without testing the end again.
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }
  std::optional<std::string> read_string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
      // would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<std::uint32_t> code = hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00) {  // a surrogate pair
            if (!take_word("\\u")) return std::nullopt;
            const std::optional<std::uint32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          }
          put_utf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }
  std::optional<JsonValue> read() {
    skip_spaces();
    if (at_ >= text_.size()) return std::nullopt;
    JsonValue value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = JsonValue::Kind::object;
      // The empty object is handled first because the loop demands a member on every pass, which
      // also makes a comma before the closing brace an error.
      if (take('}')) return value;
      do {
        std::optional<std::string> key = read_string();
        if (!key || !take(':')) return std::nullopt;
        std::optional<JsonValue> member = read();
        if (!member) return std::nullopt;
        // When a key is repeated, the last value wins. The map keeps keys sorted, not in the order
        // of the text.
        value.object[*key] = std::move(*member);
      } while (take(','));
      if (!take('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      value.kind = JsonValue::Kind::array;
      if (take(']')) return value;
      do {
        std::optional<JsonValue> element = read();
        if (!element) return std::nullopt;
        value.array.push_back(std::move(*element));
      } while (take(','));
      if (!take(']')) return std::nullopt;
    } else if (c == '"') {
      std::optional<std::string> text = read_string();
      if (!text) return std::nullopt;
      value.kind = JsonValue::Kind::string;
      value.string = std::move(*text);
    } else if (take_word("true") || take_word("false")) {
      value.kind = JsonValue::Kind::boolean;
      // c was read before take_word moved the position, so it still tells which word matched.
      value.boolean = c == 't';
    } else if (take_word("null")) {
      value.kind = JsonValue::Kind::null;
    } else {
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
        ++at_;
      // No number character here means that no value starts at this point, as with the bracket in
      // "[1,]".
      if (at_ == start) return std::nullopt;
      value.kind = JsonValue::Kind::number;
      value.number = std::stod(std::string(text_.substr(start, at_ - start)));
    }
    return value;
  }

  // A view, not a copy: the caller's text must outlive the reader, while the finished tree owns
  // its strings.
  std::string_view text_;
  std::size_t at_ = 0;
};

inline std::optional<JsonValue> parse_json(std::string_view text) {
  return JsonReader(text).whole();
}

}  // namespace hextab::testing
