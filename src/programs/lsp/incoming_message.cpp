#include "programs/lsp/incoming_message.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;

// Whether any of the 8 bytes of `x` may end a run of plain string bytes: a
// quote, a backslash, a control character or a byte of a UTF-8 sequence.
// (It may also say so for a plain byte after one that does: then the bytes
// are looked at one by one.)
bool may_end_run(std::uint64_t x) {
  const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t control = (x - ones * 0x20) & ~x & highs;
  return (has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | control | (x & highs)) != 0;
}

bool is_plain(unsigned char c) {
  return c != '"' && c != '\\' && c >= 0x20 && c < 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes code point `code` as UTF-8 at `out`; returns its length.
std::size_t put_utf8(std::uint32_t code, char* out) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value & 0xFF); };
  if (code < 0x80) {
    out[0] = byte(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = byte(0xC0 | (code >> 6));
    out[1] = byte(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = byte(0xE0 | (code >> 12));
    out[1] = byte(0x80 | ((code >> 6) & 0x3F));
    out[2] = byte(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (code >> 18));
  out[1] = byte(0x80 | ((code >> 12) & 0x3F));
  out[2] = byte(0x80 | ((code >> 6) & 0x3F));
  out[3] = byte(0x80 | (code & 0x3F));
  return 4;
}

// A JSON string in `data` (of `size` bytes) from `at`, just after its
// opening quote: checked, and with `decode` written from `at` on as the
// bytes it stands for (never longer than the string itself, so the write
// stays behind the read). On success, `at` is past the closing quote and
// `written` past the last byte written.
class StringReader {
 public:
  StringReader(char* data, std::size_t size) : data_(data), size_(size) {}

  template <bool decode>
  bool read(std::size_t& at, std::size_t& written) const {
    std::size_t out = at;
    for (;;) {
      const std::size_t run = plain_run(at);
      if (decode && out != at) std::memmove(data_ + out, data_ + at, run);
      at += run;
      out += run;
      if (at == size_) return false;
      const auto c = static_cast<unsigned char>(data_[at]);
      if (c == '"') {
        ++at;
        written = out;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t length = sequence_length(std::string_view(data_, size_), at);
        if (length == 1) return false;
        if (decode) std::memmove(data_ + out, data_ + at, length);
        at += length;
        out += length;
        continue;
      }
      if (!escape<decode>(at, out)) return false;
    }
  }

 private:
  std::size_t plain_run(std::size_t from) const {
    std::size_t at = from;
    while (size_ - at >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, data_ + at, 8);
      if (may_end_run(eight)) break;
      at += 8;
    }
    while (at < size_ && is_plain(static_cast<unsigned char>(data_[at]))) ++at;
    return at - from;
  }

  // Four hex digits at `at`, or -1.
  long code_unit(std::size_t at) const {
    if (size_ - at < 4) return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(data_[at + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  template <bool decode>
  bool escape(std::size_t& at, std::size_t& out) const {
    if (size_ - at < 2) return false;
    char plain = 0;
    switch (data_[at + 1]) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return unicode_escape<decode>(at, out);
      default:
        return false;
    }
    if (decode) data_[out] = plain;
    ++out;
    at += 2;
    return true;
  }

  template <bool decode>
  bool unicode_escape(std::size_t& at, std::size_t& out) const {
    const long first = code_unit(at + 2);
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
    at += 6;
    auto code = static_cast<std::uint32_t>(first);
    if (first >= 0xD800 && first <= 0xDBFF) {
      // A high surrogate: its low one must follow, as an escape too.
      if (size_ - at < 2 || data_[at] != '\\' || data_[at + 1] != 'u') return false;
      const long second = code_unit(at + 2);
      if (second < 0xDC00 || second > 0xDFFF) return false;
      at += 6;
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
    }
    char bytes[4];
    const std::size_t length = put_utf8(code, bytes);
    if (decode) std::memcpy(data_ + out, bytes, length);
    out += length;
    return true;
  }

  char* data_;
  std::size_t size_;
};

// The walk over a body's JSON: its grammar checked without building a
// value, the document texts decoded where they lie.
class Walker {
 public:
  Walker(char* data, std::size_t size) : data_(data), size_(size), strings_(data, size) {}

  struct Taken {
    std::size_t begin = 0;        // just after the opening quote
    std::size_t closing = 0;      // the closing quote
    std::size_t decoded_end = 0;  // its bytes, decoded, are [begin, decoded_end)
    std::string pointer;
  };
  std::vector<Taken> taken;

  bool walk();
  std::size_t stopped_at() const { return at_; }

 private:
  struct Level {
    bool object = false;
    std::string key;  // the member's, in an object of the first levels
    std::size_t index = 0;
  };
  // How deep a document's text lies: /params/contentChanges/N/text.
  static constexpr std::size_t text_depth = 4;

  void skip_space() {
    while (at_ < size_ &&
           (data_[at_] == ' ' || data_[at_] == '\t' || data_[at_] == '\n' || data_[at_] == '\r')) {
      ++at_;
    }
  }
  bool next_is(char c) const { return at_ < size_ && data_[at_] == c; }
  bool scalar();
  bool string_value();
  bool member_key();
  bool number();
  bool literal(std::string_view word);
  std::string text_pointer() const;

  char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  StringReader strings_;
  std::vector<Level> levels_;
};

bool Walker::walk() {
  if (size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) at_ = 3;
  bool value_next = true;
  for (;;) {
    skip_space();
    if (value_next) {
      if (next_is('{') || next_is('[')) {
        levels_.push_back({data_[at_++] == '{', {}, 0});
        skip_space();
        if (next_is(levels_.back().object ? '}' : ']')) {
          ++at_;
          levels_.pop_back();
          value_next = false;
        } else if (levels_.back().object && !member_key()) {
          return false;
        }
        continue;
      }
      if (!scalar()) return false;
      value_next = false;
      continue;
    }
    // The parser takes a NUL byte for the input's end, as it does here.
    if (levels_.empty()) return at_ == size_ || data_[at_] == '\0';
    if (at_ == size_) return false;
    Level& level = levels_.back();
    const char c = data_[at_++];
    if (c == ',') {
      if (level.object && !member_key()) return false;
      ++level.index;
      value_next = true;
    } else if (c == (level.object ? '}' : ']')) {
      levels_.pop_back();
    } else {
      return false;
    }
  }
}

bool Walker::scalar() {
  if (at_ == size_) return false;
  switch (data_[at_]) {
    case '"':
      return string_value();
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default:
      return number();
  }
}

std::string Walker::text_pointer() const {
  const auto key_is = [this](std::size_t level, std::string_view key) {
    return levels_[level].object && levels_[level].key == key;
  };
  if (levels_.size() == 3 && key_is(0, "params") && key_is(1, "textDocument") &&
      key_is(2, "text")) {
    return "/params/textDocument/text";
  }
  if (levels_.size() == 4 && key_is(0, "params") && key_is(1, "contentChanges") &&
      !levels_[2].object && key_is(3, "text")) {
    return "/params/contentChanges/" + std::to_string(levels_[2].index) + "/text";
  }
  return {};
}

bool Walker::string_value() {
  ++at_;  // the opening quote
  std::string pointer = text_pointer();
  const std::size_t begin = at_;
  std::size_t written = 0;
  if (pointer.empty()) return strings_.read<false>(at_, written);
  if (!strings_.read<true>(at_, written)) return false;
  taken.push_back({begin, at_ - 1, written, std::move(pointer)});
  return true;
}

bool Walker::member_key() {
  skip_space();
  if (!next_is('"')) return false;
  const std::size_t begin = ++at_;
  std::size_t written = 0;
  if (!strings_.read<false>(at_, written)) return false;
  Level& level = levels_.back();
  if (levels_.size() <= text_depth) {
    // Decoded in a copy of its own: the body keeps its bytes.
    std::string key(data_ + begin, at_ - begin);
    std::size_t key_at = 0;
    StringReader(key.data(), key.size()).read<true>(key_at, written);
    key.resize(written);
    level.key = std::move(key);
  }
  skip_space();
  if (!next_is(':')) return false;
  ++at_;
  return true;
}

bool Walker::literal(std::string_view word) {
  if (size_ - at_ < word.size() || std::string_view(data_ + at_, word.size()) != word) return false;
  at_ += word.size();
  return true;
}

bool Walker::number() {
  const auto digits = [this] {
    const std::size_t from = at_;
    while (at_ < size_ && data_[at_] >= '0' && data_[at_] <= '9') ++at_;
    return at_ > from;
  };
  if (next_is('-')) ++at_;
  if (next_is('0')) {
    ++at_;
  } else if (!(at_ < size_ && data_[at_] >= '1' && data_[at_] <= '9') || !digits()) {
    return false;
  }
  if (next_is('.')) {
    ++at_;
    if (!digits()) return false;
  }
  if (next_is('e') || next_is('E')) {
    ++at_;
    if (next_is('+') || next_is('-')) ++at_;
    if (!digits()) return false;
  }
  return true;
}

}  // namespace

std::optional<SharedText> IncomingMessage::text_at(const std::string& pointer) const {
  const Json::json_pointer where(pointer);
  if (!json.contains(where) || !json.at(where).is_string()) return std::nullopt;
  // A key given twice keeps its last value, as the parser does.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    if (it->pointer == pointer) return it->text;
  }
  return SharedText{nullptr, json.at(where).get_ref<const std::string&>()};
}

std::optional<IncomingMessage> read_message(MessageBody body, std::string& why) {
  char* const data = body.bytes.get();
  Walker walker(data, body.size);
  if (!walker.walk()) {
    why = "the message is not JSON (byte " + std::to_string(walker.stopped_at()) + ")";
    return std::nullopt;
  }
  IncomingMessage message;
  try {
    if (walker.taken.empty()) {
      message.json = Json::parse(data, data + body.size);
      return message;
    }
    // The body without the texts, each left as "".
    std::string rest;
    std::size_t from = 0;
    for (const Walker::Taken& text : walker.taken) {
      rest.append(data + from, text.begin - from);
      from = text.closing;
    }
    rest.append(data + from, body.size - from);
    message.json = Json::parse(rest);
  } catch (const Json::exception& error) {
    why = error.what();
    return std::nullopt;
  }
  const std::shared_ptr<const void> owner = body.bytes;
  for (Walker::Taken& text : walker.taken) {
    message.taken.push_back(
        {std::move(text.pointer),
         SharedText{owner, std::string_view(data + text.begin, text.decoded_end - text.begin)}});
  }
  return message;
}

std::optional<IncomingMessage> read_message_slowly(std::string_view body, std::string& why) {
  IncomingMessage message;
  try {
    message.json = Json::parse(body.begin(), body.end());
  } catch (const Json::exception& error) {
    why = error.what();
    return std::nullopt;
  }
  return message;
}

}  // namespace hextab::lsp
