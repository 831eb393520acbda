// The fix shown with each finding, in JSON and under it at a terminal, made
// from the fixes of its line exactly as fix_table makes them, so that the
// fixes shown are the fixes made: applying the fixes of a table's findings to
// the table as stored, each a span of its line, the wider one where two
// overlap and the same fix given twice once, gives the table that --fix
// writes.
//
// A word's finding has the fix of that word. On a line that is wrapped, the
// first finding asked about has the wrap, whose text holds the fixes of the
// line's words, and so does each later one that has no fix of its own. A
// finding of a kind that a fix mends (is_fixable_code) and that has none
// says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/check/table_check.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

struct LineFix {
  FixKind kind = FixKind::upper_case;
  std::uint64_t column = 0;  // from 1, in bytes of the line as stored
  std::uint64_t length = 0;
  std::string old_text;
  std::string text;
  bool operator==(const LineFix&) const = default;
};

struct FindingFix {
  std::optional<LineFix> fix;
  std::string no_fix;  // why there is no fix, when a fix could mend the finding
};

// Whether a fix mends findings with this code where the bytes are beyond
// doubt: lower case, runs of digits, commas, tabs, the cut, UTF-16.
bool is_fixable_code(std::string_view code);

class FindingFixer {
 public:
  explicit FindingFixer(const FixOptions& options = {}) : options_(options) {}

  // The fix of a word's finding, `stored` being its line as stored, with its
  // line end when it has one (and on the first line a byte order mark).
  // Findings come in the order of the text. A line kept only in part must
  // come longer than longest_fixed_line, as it is: it has no fix.
  FindingFix fix_of(const Finding& finding, std::string_view stored);

  // The fixes of a line, and why others were withheld, kept.
  class Collected final : public FixSink {
   public:
    void fixed(std::span<const FixView> fixes) override;
    void withheld(std::span<const WithheldFix> withheld) override;
    std::vector<LineFix> fixes;
    struct Reason {
      NoFix reason;
      std::uint64_t column;
      std::string text;
    };
    std::vector<Reason> reasons;
  };

 private:
  FixOptions options_;
  std::uint64_t line_ = 0;  // whose fixes `collected_` holds
  bool wrap_given_ = false;
  Collected collected_;
};

}  // namespace hextab
