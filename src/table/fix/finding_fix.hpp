// The fix shown with each finding, in JSON and under it at a terminal, taken
// from the edits of its line that the line fixer lists (line_fix.hpp), the
// list fix_table applies, so that the fixes shown are the fixes made:
// applying the fixes of a table's findings to the table as stored, each a
// span of its line, the wider one where two overlap and the same fix given
// twice once, gives the table that --fix writes.
//
// A word's finding has the fix of that word. On a line that is wrapped, the
// first finding asked about has the wrap, whose text holds the fixes of the
// line's words, and so does each later one that has no fix of its own. A
// comment line's, an address line's and a trailing comment's finding has
// the unsafe fix that deletes it, made or only offered, marked by its
// safety (LineFix::safety). A finding of a kind that a fix mends
// (is_fixable_code) and that has none says why, and so does an address line
// that is not at its own offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/check/table_check.hpp"
#include "table/fix/line_fix.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

struct LineFix {
  FixKind kind = FixKind::upper_case;
  std::uint64_t column = 0;  // from 1, in bytes of the line as stored
  std::uint64_t length = 0;
  std::string old_text;
  std::string text;
  bool operator==(const LineFix&) const = default;
  FixSafety safety() const { return safety_of(kind); }
};

struct FindingFix {
  std::optional<LineFix> fix;
  std::string no_fix;  // why there is no fix, when a fix could mend the finding
};

// Whether a fix mends findings with this code where the bytes are beyond
// doubt: lower case, runs of digits, commas, tabs, the cut, UTF-16.
bool is_fixable_code(std::string_view code);
// Whether an unsafe fix (fixes.hpp) mends findings with this code, where it
// applies: comment lines, trailing comments, an address line at its own
// offset.
bool is_unsafe_fixable_code(std::string_view code);

// Whether a finding is of a kind whose fix comes from its line's fixes: a
// word's, a comment's or an address line's.
bool has_line_fix(FindingKind kind);

// The fix of each word's finding, from the edits of its line as the line
// fixer lists them for --fix.
class FindingFixer {
 public:
  explicit FindingFixer(const FixOptions& options = {}) : line_fixer_(options) {}

  // The fix of a finding (has_line_fix), `stored` being its line as stored, with its
  // line end when it has one (and on the first line a byte order mark).
  // Findings come in the order of the text. A line kept only in part must
  // come longer than longest_fixed_line, as it is: it has no fix.
  FindingFix fix_of(const Finding& finding, std::string_view stored);

  // The fixes of a line, and why others were withheld, kept.
  class Collected final : public FixSink {
   public:
    void fixed(std::span<const FixView> fixes) override;
    void withheld(std::span<const WithheldFix> withheld) override;
    void offered(std::span<const FixView> offered) override;
    std::vector<LineFix> fixes;
    std::vector<LineFix> offers;  // the unsafe fixes not made
    struct Reason {
      NoFix reason;
      std::uint64_t column;
      std::string text;
    };
    std::vector<Reason> reasons;
  };

 private:
  LineFixer line_fixer_;
  std::uint64_t line_ = 0;  // whose edits `collected_` holds
  bool wrap_given_ = false;
  Collected collected_;
};

// The fix that mends each finding of a check, and the line it is on, from
// the line as stored that the check hands over with the finding; what the
// reports show. Findings come in the order of the text.
class FindingFixes {
 public:
  using Mend = LineFix;

  explicit FindingFixes(const FixOptions& options) : fixer_(options), options_(options) {}

  // The line of `finding` as stored, without its line end and the first
  // line's byte order mark; nothing past the end of the table.
  static std::optional<std::string_view> line_of(const Finding& finding);
  // The fix of a word at the finding's column, or the wrap of its line (see
  // FindingFixer); for a UTF-16 table of ASCII, the change of encoding
  // (old_text "UTF-16LE" or "UTF-16BE", text "ASCII"); or why a finding
  // that a fix could mend has none.
  FindingFix fix_of(const Finding& finding);
  // After fix_of gave a UTF-16 table its change of encoding: the whole table
  // as --fix writes it.
  const std::vector<std::uint8_t>& fixed_table() const { return fixed_table_; }

 private:
  FindingFixer fixer_;
  FixOptions options_;
  std::vector<std::uint8_t> fixed_table_;
};

}  // namespace hextab
