// A check of a text held in memory: the findings of a table whose bytes are
// at hand (an editor's buffer, a test's table), each with its place, the
// span it is about and its line as stored, without a file. The fix of each
// comes from the fixer (fixes_of in fix/text_fixes.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "table/byte_source.hpp"
#include "table/check/finding.hpp"
#include "table/check/table_check.hpp"
#include "table/read/text_reader.hpp"

namespace hextab {

// The bytes of a span, handed over as a table is read.
class HeldSource final : public ByteSource {
 public:
  explicit HeldSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

struct TextFinding {
  FindingKind kind = FindingKind::word;
  Severity severity = Severity::warning;
  const char* code = "";
  std::uint64_t line = 0;  // from 1
  // Bytes of the line as stored, from 1 (on the first line, after a UTF-8
  // byte order mark): where the finding begins, and one past where it
  // ends. A warning is about the word at its column (to the next separator),
  // a trailing comment about the rest of its line, a note about one place.
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
  std::string message;
  // As Finding's, kept: the line as stored, its line end included, and
  // whether it came cut (longer than longest_handed_line).
  std::string stored_line;
  bool line_goes_on = false;
  std::uint32_t usual_pairs = 0;
  // As Finding's: a comment's or an address's words give bytes; the bytes
  // before an address line.
  bool gives_bytes = false;
  std::uint64_t bytes_before = 0;

  // The finding as the checker handed it over, its line this one's.
  Finding as_found() const;
};

// A finding as check_text keeps it, from the checker's: the end of its
// span worked out, its line copied.
TextFinding text_finding(const Finding& finding);

// Keeps each finding handed over, as a TextFinding, at the end of `kept`.
// (A UTF-16 table's finding is kept without the table: TextCheck's text
// holds it.)
class KeptFindings final : public FindingSink {
 public:
  explicit KeptFindings(std::vector<TextFinding>& kept) : kept_(&kept) {}
  void found(const Finding& finding) override;
  void keep_in(std::vector<TextFinding>& kept) { kept_ = &kept; }

 private:
  std::vector<TextFinding>* kept_;
};

struct TextCheck {
  CheckResult result;
  std::vector<TextFinding> findings;  // every one, in the order of the text
  // The text, for a UTF-16 table's fix: the whole table as stored.
  std::span<const std::uint8_t> text;
};

// Checks `text` as check_table checks a file, every finding kept.
TextCheck check_text(std::span<const std::uint8_t> text,
                     std::size_t block_size = TextReader::default_block_size);

}  // namespace hextab
