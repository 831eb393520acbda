/*
 * Puts into words why a word is not one clean pair, from what was noted while its bytes were
 * added. finding_text joins the quoted word, what it gives and the reason, while code names the
 * same reason in short. Both test the causes in one order, which must stay the same in the two, or
 * a message and its code would disagree.
 */
#include "table/check/word_classifier.hpp"

#include "table/check/finding_text.hpp"

namespace hextab::check {
namespace {

// Why a byte of a word is not part of a pair.
void add_why_not_a_digit(std::string& text, std::uint8_t byte) {
  // The range a to f and the comma are tested before the printable range, which holds them too and
  // would take them.
  if (byte >= 'a' && byte <= 'f') {
    text += "lower case is not a digit";
  } else if (byte == '\t') {
    text += "a tab is not a separator";
  } else if (byte == ',') {
    text += "a comma is not a separator";
  } else if (byte >= 0x80) {
    text += "a byte above 0x7F is not a separator";
  } else if (byte >= 0x20 && byte < 0x7F) {
    text += '\'';
    text += shown_byte(byte);
    text += "' is neither a hex digit nor a separator";
  } else {
    text += "byte 0x";
    text += hex_byte(byte);
    text += " is neither a hex digit nor a separator";
  }
}

const char* code_of_byte(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'f') return "lower-case";
  if (byte == '\t') return "tab";
  if (byte == ',') return "comma";
  if (byte >= 0x80) return "non-ascii";
  return "other-byte";
}

const char* code_of_run(std::uint64_t digits) {
  if (digits == 0) return "bare-0x";
  if (digits == 1) return "single-digit";
  return "digit-run";
}

// A run of exactly two does not come here: end leaves it alone, and add notes a run only from
// three digits on.
void add_why_a_run(std::string& text, std::uint64_t digits) {
  if (digits == 0) {
    text += "no pair follows 0x";
  } else if (digits == 1) {
    text += "a single digit is not a pair";
  } else {
    text += "in a run of ";
    text += std::to_string(digits);
    // A third digit sets the pair back to idle, so the outcome repeats every three digits: a run
    // of 5 leaves two digits waiting, 4 leaves one and 6 leaves none.
    text += digits % 3 == 2 ? " digits only the last two give a byte"
                            : " digits a third digit drops the pair and begins nothing";
  }
}

}  // namespace

std::string WordClassifier::finding_text(bool gives, std::uint8_t byte_given,
                                         std::uint64_t column_shift) const {
  std::string text;
  text.reserve(200);  // the longest, on a cut word of escaped bytes, take under 200
  add_quoted(text);
  if (gives) {
    text += " gives only ";
    text += hex_byte(byte_given);
  } else {
    text += " gives no byte";
  }
  text += ": ";
  add_reason(text, column_shift);
  return text;
}

void WordClassifier::add_reason(std::string& text, std::uint64_t column_shift) const {
  // A NUL before the word outranks what the word holds, and a NUL or a cut in it outranks its
  // shape, since these lose the byte even of a well-formed pair.
  if (began_dropped_) {
    text += "the NUL at column ";
    text += std::to_string(dropping_nul_ - column_shift);
    text += " drops the rest of the line read";
  } else if (has_nul_) {
    text += "a NUL drops the rest of the line read";
  } else if (cut_) {
    text += "it is cut after the ";
    // With a shift of 3, a cut after column 99 is shown as the 96th character; the ending then
    // tells why the number is below the piece's size.
    text += ordinal(cut_after_ - column_shift);
    text += " character of its line (lines are read in pieces of ";
    text += std::to_string(piece_capacity);
    text += column_shift > 0 ? " bytes, the byte order mark counted)" : ")";
  } else if (problem_ == Problem::repeated_prefix) {
    text += "0x is written twice, and only the first is a prefix";
  } else if (problem_ == Problem::run) {
    add_why_a_run(text, problem_run_);
  } else {
    add_why_not_a_digit(text, problem_byte_);
  }
}

const char* WordClassifier::code() const {
  if (began_dropped_) return "after-nul";
  if (has_nul_) return "nul";
  if (cut_) return "cut-at-99";
  if (problem_ == Problem::repeated_prefix) return "double-0x";
  if (problem_ == Problem::run) return code_of_run(problem_run_);
  return code_of_byte(problem_byte_);
}

std::string WordClassifier::quoted() const {
  std::string text;
  add_quoted(text);
  return text;
}

void WordClassifier::add_quoted(std::string& text) const {
  text += '\'';
  // Both bounds are needed, as length_ counts the whole word but quote_ holds only its start: a
  // word of 20 bytes shows 16 and then the dots.
  for (std::size_t i = 0; i < length_ && i < quoted_bytes; ++i) text += shown_byte(quote_[i]);
  if (length_ > quoted_bytes) text += "...";
  text += '\'';
}

}  // namespace hextab::check
