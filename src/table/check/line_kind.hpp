// What the first word of a line makes it: a data line, whose words are
// judged one by one, or a comment or an address line ('#', ';', "//", '@'),
// judged whole: one warning, at the first word that gives a byte, when any
// does, listing the bytes it gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "table/check/finding.hpp"
#include "table/check/word_classifier.hpp"

namespace hextab::check {

// What the first word of a line makes it, and what a line that is judged
// whole (a comment or an address line) gives.
class LineKind {
 public:
  // A data line, or none yet: its words are judged one by one.
  bool words_judged() const { return kind_ == Kind::blank || kind_ == Kind::data; }
  bool judged_whole() const { return kind_ == Kind::comment || kind_ == Kind::address; }
  bool has_word() const { return kind_ != Kind::blank; }
  // On a line judged whole: a word before `column` gave a byte, so the
  // line's warning will point there.
  bool gives_before(std::uint64_t column) const {
    return bytes_ > 0 && first_giving_column_ < column;
  }
  // Where the first word that gave a byte begins (when one did).
  std::uint64_t first_giving_column() const { return first_giving_column_; }

  // A byte of a word: the first ones decide the kind.
  void word_byte(std::uint8_t c) {
    if (kind_ == Kind::slash) {
      kind_ = c == '/' ? Kind::comment : Kind::data;
    } else if (kind_ == Kind::blank) {
      kind_ = c == '#' || c == ';' ? Kind::comment
              : c == '@'           ? Kind::address
              : c == '/'           ? Kind::slash
                                   : Kind::data;
    }
  }

  void word_ended() {
    if (kind_ == Kind::slash) kind_ = Kind::data;
  }

  // Clean chunks ended the line going on as a data line, or blank.
  void set_data(bool data) { kind_ = data ? Kind::data : Kind::blank; }

  // On a line judged whole: `word` gave `byte`.
  void gave(std::uint8_t byte, const WordClassifier& word) {
    if (bytes_ == 0) {
      first_giving_word_ = word.quoted();
      first_giving_column_ = word.column();
    }
    if (bytes_ < listed_bytes) listed_[static_cast<std::size_t>(bytes_)] = byte;
    ++bytes_;
  }

  // The line ends. Returns the warning on it, or an empty text.
  std::string end();

  FindingKind finding_kind() const {
    return kind_ == Kind::address ? FindingKind::address_line : FindingKind::comment_line;
  }
  const char* code() const { return kind_ == Kind::address ? "address-line" : "comment-line"; }

 private:
  enum class Kind : std::uint8_t {
    blank,  // no word yet
    slash,  // the first word begins with '/': the next byte decides
    data,
    comment,  // the first word begins with '#', ';' or "//"
    address,  // the first word begins with '@'
  };

  Kind kind_ = Kind::blank;
  std::uint64_t bytes_ = 0;
  static constexpr std::size_t listed_bytes = 8;  // that the warning lists
  std::array<std::uint8_t, listed_bytes> listed_{};
  std::string first_giving_word_;
  std::uint64_t first_giving_column_ = 0;
};

}  // namespace hextab::check
