// A word of a data line, read byte by byte: its shape (one pair, 0x or 0X
// and one pair, or something else), the first thing in it that keeps it
// from being one clean pair, and why, in words. What the word gives is the
// piece tracker's to say; this says what it looks like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "table/table_text.hpp"

namespace hextab::check {

class WordClassifier {
 public:
  static constexpr std::size_t quoted_bytes = 16;  // of a word, in a message

  bool open() const { return open_; }
  std::uint64_t column() const { return column_; }

  // A word begins at `column`; `began_dropped`: in the rest of a piece that
  // the NUL at `dropping_nul` dropped.
  void begin(std::uint64_t column, bool began_dropped, std::uint64_t dropping_nul) {
    *this = WordClassifier{};
    open_ = true;
    column_ = column;
    began_dropped_ = began_dropped;
    dropping_nul_ = dropping_nul;
  }

  void add(std::uint8_t c) {
    if (length_ == 1 && quote_[0] == '0' && (c == 'x' || c == 'X')) {
      run_digits_ = 0;  // 0x or 0X: a prefix, not a digit and a letter
    } else if (is_hex_digit(c)) {
      ++run_digits_;
    } else {
      if (problem_ == Problem::none) {
        // A run of three or more digits loses its pair whatever ends it; a
        // shorter one loses it to the byte that ends it inside the word, and
        // lower case in a run says more than its length.
        if (repeats_prefix(c)) {
          problem_ = Problem::repeated_prefix;
        } else if (run_digits_ < 3 || (c >= 'a' && c <= 'f')) {
          problem_ = Problem::byte;
          problem_byte_ = c;
        } else {
          problem_ = Problem::run;
          problem_run_ = run_digits_;
        }
      }
      run_digits_ = 0;
    }
    if (length_ < quoted_bytes) quote_[static_cast<std::size_t>(length_)] = c;
    ++length_;
  }

  // The NUL just added drops the rest of the piece.
  void mark_nul() { has_nul_ = true; }

  // A piece ended after `column`, inside the word or between it and its
  // separator.
  void mark_cut(std::uint64_t column) {
    if (cut_) return;
    cut_ = true;
    cut_after_ = column;
  }

  // The word ends at a separator or at the end of the text.
  void end() {
    open_ = false;
    if (problem_ == Problem::none && run_digits_ != 2) {
      problem_ = Problem::run;
      problem_run_ = run_digits_;
    }
  }

  // After end(): whether the word, which `gives` a byte or not, is clean.
  // A word of one pair, or 0x and one pair, that gives a byte gives its own
  // (the byte of its last two digits), wherever a cut or a NUL before it
  // falls.
  bool clean(bool gives) const { return gives && problem_ == Problem::none; }

  // After end(), on a word that is not clean: the finding's text, which
  // quotes the word, says what it gives (`gives`: the pair it closed gave
  // `byte_given`) and why it is not clean, with the columns of its line
  // shown `column_shift` less (after a byte order mark); and the short
  // stable code of that reason.
  std::string finding_text(bool gives, std::uint8_t byte_given, std::uint64_t column_shift) const;
  const char* code() const;

  // The word as a message quotes it: 'AB', or its first bytes and "...".
  std::string quoted() const;

  // The word so far is one or two digits, nothing else: clean chunks may
  // go on from it.
  bool plain_digits() const {
    return length_ <= 2 && run_digits_ == length_ && problem_ == Problem::none && !cut_ &&
           !has_nul_ && !began_dropped_;
  }

  // Clean chunks ended inside a word: its `count` digits (1 or 2) end at
  // `end`, and it began at `column`.
  void resume_digits(std::uint64_t column, const std::uint8_t* end, std::uint64_t count) {
    begin(column, false, 0);
    for (std::uint64_t i = count; i > 0; --i) add(end[-static_cast<std::ptrdiff_t>(i)]);
  }

 private:
  enum class Problem : std::uint8_t { none, run, byte, repeated_prefix };

  // The text goes into one string, grown once: a table may hold a finding
  // on every word.
  void add_quoted(std::string& text) const;
  void add_reason(std::string& text, std::uint64_t column_shift) const;

  // Whether `c`, the next byte, makes the word begin 0x0x (either case).
  bool repeats_prefix(std::uint8_t c) const {
    const auto is_x = [](std::uint8_t byte) { return byte == 'x' || byte == 'X'; };
    return length_ == 3 && quote_[0] == '0' && is_x(quote_[1]) && quote_[2] == '0' && is_x(c);
  }

  bool open_ = false;
  std::uint64_t column_ = 0;
  std::uint64_t length_ = 0;
  std::array<std::uint8_t, quoted_bytes> quote_{};
  std::uint64_t run_digits_ = 0;  // digits in the run going on
  Problem problem_ = Problem::none;
  std::uint8_t problem_byte_ = 0;
  std::uint64_t problem_run_ = 0;
  bool began_dropped_ = false;
  std::uint64_t dropping_nul_ = 0;
  bool has_nul_ = false;
  bool cut_ = false;
  std::uint64_t cut_after_ = 0;
};

}  // namespace hextab::check
