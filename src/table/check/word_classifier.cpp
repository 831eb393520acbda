#include "table/check/word_classifier.hpp"

#include "table/check/finding_text.hpp"

namespace hextab::check {
namespace {

// Why a byte of a word is not part of a pair.
std::string why_not_a_digit(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'f') return "lower case is not a digit";
  if (byte == '\t') return "a tab is not a separator";
  if (byte == ',') return "a comma is not a separator";
  if (byte >= 0x80) return "a byte above 0x7F is not a separator";
  std::string reason = byte >= 0x20 && byte < 0x7F ? "'" : "byte 0x";
  reason += byte >= 0x20 && byte < 0x7F ? shown_byte(byte) + "'" : hex_byte(byte);
  return reason + " is neither a hex digit nor a separator";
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

std::string why_a_run(std::uint64_t digits) {
  if (digits == 0) return "no pair follows 0x";
  if (digits == 1) return "a single digit is not a pair";
  if (digits % 3 == 2) {
    return "in a run of " + std::to_string(digits) + " digits only the last two give a byte";
  }
  return "in a run of " + std::to_string(digits) +
         " digits a third digit drops the pair and begins nothing";
}

}  // namespace

std::string WordClassifier::reason(std::uint64_t column_shift) const {
  if (began_dropped_) {
    return "the NUL at column " + std::to_string(dropping_nul_ - column_shift) +
           " drops the rest of the line read";
  }
  if (has_nul_) return "a NUL drops the rest of the line read";
  if (cut_) {
    return "it is cut after the " + ordinal(cut_after_ - column_shift) +
           " character of its line (lines are read in pieces of " + std::to_string(piece_capacity) +
           (column_shift > 0 ? " bytes, the byte order mark counted)" : ")");
  }
  if (problem_ == Problem::repeated_prefix)
    return "0x is written twice, and only the first is a prefix";
  if (problem_ == Problem::run) return why_a_run(problem_run_);
  return why_not_a_digit(problem_byte_);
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
  std::string text = "'";
  for (std::size_t i = 0; i < length_ && i < quoted_bytes; ++i) text += shown_byte(quote_[i]);
  if (length_ > quoted_bytes) text += "...";
  return text + "'";
}

}  // namespace hextab::check
