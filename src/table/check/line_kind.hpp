// What the words of a line make it: a data line, whose words are judged one
// by one, or a comment or an address line ('#', ';', "//", '@' first),
// judged whole: one warning, at the first word that gives a byte, when any
// does, listing the bytes it gives. An address line that gives none is one
// warning too, at its first word: hextab has no addresses, so the bytes
// after it are not where its writer meant them unless it stands where the
// bytes before it end. A later word of a data line that begins
// a comment ('#', ';', "//": see begins_comment) begins a trailing comment,
// judged whole from there to the line's end: always one warning, at its
// start, listing the bytes it gives when it gives any.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "table/check/finding.hpp"
#include "table/check/word_classifier.hpp"

namespace hextab::check {

// What the words of a line make it, and what a line or the part of one that
// is judged whole (a comment, an address line) gives.
class LineKind {
 public:
  // A data line, or none yet, before any trailing comment: its words are
  // judged one by one.
  bool words_judged() const {
    return kind_ == Kind::blank || kind_ == Kind::data || kind_ == Kind::data_slash;
  }
  bool judged_whole() const {
    return kind_ == Kind::comment || kind_ == Kind::address || kind_ == Kind::trailing;
  }
  bool has_word() const { return kind_ != Kind::blank; }
  // On a line judged whole: a finding at an earlier column than `column`
  // will come.
  bool gives_before(std::uint64_t column) const {
    if (kind_ == Kind::trailing) return comment_column_ < column;
    if (kind_ == Kind::address && bytes_ == 0) return comment_column_ < column;
    return bytes_ > 0 && first_giving_column_ < column;
  }
  // Where the line's finding goes, when it has one: the first word that
  // gave a byte, or the start of a trailing comment or of an address line
  // that gives no byte.
  std::uint64_t finding_column() const {
    if (kind_ == Kind::address && bytes_ == 0) return comment_column_;
    return kind_ == Kind::trailing ? comment_column_ : first_giving_column_;
  }
  // The bytes that the part judged whole gave: nobody's meant bytes.
  std::uint64_t bytes() const { return bytes_; }

  // A byte of a word at `column`; `begins`: its first.
  void word_byte(std::uint8_t c, bool begins, std::uint64_t column) {
    // The commonest: a byte of a data line's word, past its first.
    if (kind_ == Kind::data && !begins) return;
    if (kind_ == Kind::slash) {
      kind_ = c == '/' ? Kind::comment : Kind::data;
    } else if (kind_ == Kind::data_slash) {
      kind_ = c == '/' ? Kind::trailing : Kind::data;
    } else if (kind_ == Kind::blank) {
      kind_ = c == '#' || c == ';' ? Kind::comment
              : c == '@'           ? Kind::address
              : c == '/'           ? Kind::slash
                                   : Kind::data;
      comment_column_ = column;
    } else if (kind_ == Kind::data && begins) {
      if (c == '#' || c == ';') kind_ = Kind::trailing;
      if (c == '/') kind_ = Kind::data_slash;
      comment_column_ = column;
    }
    if (kind_ == Kind::address && !address_word_ended_ && address_word_.size() < longest_address) {
      address_word_ += static_cast<char>(c);
    }
  }

  void word_ended() {
    if (kind_ == Kind::slash || kind_ == Kind::data_slash) kind_ = Kind::data;
    if (kind_ == Kind::address) {
      if (address_word_ended_) address_alone_ = false;
      address_word_ended_ = true;
    }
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
    return kind_ == Kind::address    ? FindingKind::address_line
           : kind_ == Kind::trailing ? FindingKind::trailing_comment
                                     : FindingKind::comment_line;
  }
  const char* code() const {
    return kind_ == Kind::address    ? "address-line"
           : kind_ == Kind::trailing ? "trailing-comment"
                                     : "comment-line";
  }
  // On an address line whose one word spells an address (address_of).
  std::optional<std::uint64_t> address() const;

 private:
  enum class Kind : std::uint8_t {
    blank,  // no word yet
    slash,  // the first word begins with '/': the next byte decides
    data,
    data_slash,  // a later word of a data line begins with '/': the next byte decides
    comment,     // the first word begins with '#', ';' or "//"
    address,     // the first word begins with '@'
    trailing,    // a data line from a later word that begins a comment on
  };
  // An address word's bytes that are kept: '@' and 16 digits, and one more
  // that says it is longer.
  static constexpr std::size_t longest_address = 18;

  Kind kind_ = Kind::blank;
  std::uint64_t bytes_ = 0;
  static constexpr std::size_t listed_bytes = 8;  // that the warning lists
  std::array<std::uint8_t, listed_bytes> listed_{};
  std::string first_giving_word_;
  std::uint64_t first_giving_column_ = 0;
  // Of a trailing comment, or a word that may begin one; of a line's first
  // word, which an address line that gives no byte has its finding at.
  std::uint64_t comment_column_ = 0;
  std::string address_word_;  // an address line's first word, as far as kept
  bool address_word_ended_ = false;
  bool address_alone_ = true;  // no word after the address line's first
};

}  // namespace hextab::check
