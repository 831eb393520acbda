/*
 * Picks the one fix to show beside a finding, or the reason it has none. A UTF-16 finding runs the
 * whole stored table through fix_table in memory, one whose kind has a line fix goes to
 * FindingFixer, and the rest come back empty. FindingFixer asks the line fixer for a line's edits
 * once, keeps them in `collected_`, and answers the line's later findings from there. Only the
 * latest line is held, and its wrap goes to whichever finding asks first, so findings must come in
 * text order.
 */
#include "table/fix/finding_fix.hpp"

#include <algorithm>
#include <array>

#include "table/byte_sink.hpp"
#include "table/check/table_shape.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// A table held in memory, read once.
class HeldTable final : public ByteSource {
 public:
  // Keeps a view, not a copy: the bytes must outlive this source.
  explicit HeldTable(std::span<const std::uint8_t> bytes) : left_(bytes) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    // Once `left_` is empty, the count is 0.
    const std::size_t count = std::min(capacity, left_.size());
    std::copy_n(left_.begin(), count, buffer);
    left_ = left_.subspan(count);
    return {count, 0};
  }

 private:
  std::span<const std::uint8_t> left_;
};

}  // namespace

bool is_fixable_code(std::string_view code) {
  static constexpr std::array<std::string_view, 6> fixable = {"lower-case", "digit-run", "comma",
                                                              "tab",        "cut-at-99", "utf-16"};
  return std::find(fixable.begin(), fixable.end(), code) != fixable.end();
}

void FindingFixer::Collected::fixed(std::span<const FixView> fixes_made) {
  for (const FixView& fix : fixes_made) {
    // The views' texts end with the call, so they are copied into strings that last as long as the
    // line is held.
    fixes.push_back(
        {fix.kind, fix.column, fix.length, std::string(fix.old_text), std::string(fix.text)});
  }
}

bool is_unsafe_fixable_code(std::string_view code) {
  return code == "comment-line" || code == "address-line" || code == "trailing-comment";
}

bool has_line_fix(FindingKind kind) {
  return kind == FindingKind::word || kind == FindingKind::comment_line ||
         kind == FindingKind::address_line || kind == FindingKind::trailing_comment;
}

void FindingFixer::Collected::offered(std::span<const FixView> offered) {
  for (const FixView& fix : offered) {
    offers.push_back(
        {fix.kind, fix.column, fix.length, std::string(fix.old_text), std::string(fix.text)});
  }
}

void FindingFixer::Collected::withheld(std::span<const WithheldFix> withheld) {
  for (const WithheldFix& one : withheld) {
    // The sentence is built now, because the word it may quote is a view that ends with the call.
    reasons.push_back({one.reason, one.column, why_not_fixed(one)});
  }
}

FindingFix FindingFixer::fix_of(const Finding& finding, std::string_view stored) {
  FindingFix shown;
  if (!has_line_fix(finding.kind)) return shown;
  // `line_` starts at 0 and lines count from 1, so the first finding loads its line.
  if (finding.line != line_) {
    // The sink methods append, so the previous line's fixes and reasons must go first.
    collected_ = Collected{};
    line_fixer_.set_usual_pairs(finding.usual_pairs);
    KnownBytesBefore before(finding.bytes_before);
    const LineEdits& edits = line_fixer_.edits_of(stored, finding.line, true, &before);
    collected_.withheld(edits.withheld);
    collected_.fixed(edits.fixes);
    collected_.offered(edits.offered);
    line_ = finding.line;
    wrap_given_ = false;
  }
  if (finding.kind != FindingKind::word) {
    // A comment's or an address line's: its deletion, made or offered.
    const FixKind deletion = finding.kind == FindingKind::trailing_comment ? FixKind::delete_comment
                                                                           : FixKind::delete_line;
    // A deletion is among the fixes when unsafe fixes are made, else among the offers.
    for (const std::vector<LineFix>* list : {&collected_.fixes, &collected_.offers}) {
      for (const LineFix& fix : *list) {
        if (fix.kind != deletion) continue;
        shown.fix = fix;
        return shown;
      }
    }
    for (const Collected::Reason& reason : collected_.reasons) {
      // Other reasons are left out for these findings.
      if (reason.reason == NoFix::not_at_own_offset) shown.no_fix = reason.text;
    }
    return shown;
  }
  const std::vector<LineFix>& fixes = collected_.fixes;
  const bool wrapped = !fixes.empty() && fixes.back().kind == FixKind::wrap;
  // Given even when the finding has a fix of its own: of two lower-case words on a wrapped line,
  // the first asked about shows the wrap, the second its own upper-case fix.
  if (wrapped && !wrap_given_) {
    wrap_given_ = true;
    shown.fix = fixes.back();
    return shown;
  }
  for (const LineFix& fix : fixes) {
    // Asking for a safe fix keeps a deletion that starts at this column from being shown as the
    // word's.
    if (fix.column == finding.column && fix.kind != FixKind::wrap &&
        fix.safety() == FixSafety::safe) {
      shown.fix = fix;
      return shown;
    }
  }
  if (wrapped) {
    shown.fix = fixes.back();
    return shown;
  }
  if (!is_fixable_code(finding.code)) return shown;
  // The word's own reason, else the line's.
  const auto& reasons = collected_.reasons;
  // Matched by column, since several words of one line can each have a reason.
  const auto own = std::find_if(reasons.begin(), reasons.end(), [&](const Collected::Reason& r) {
    return !is_of_line(r.reason) && r.column == finding.column;
  });
  // Matched by kind alone, because a line's reason carries column 1 wherever the finding is.
  const auto of_line = std::find_if(reasons.begin(), reasons.end(), [](const Collected::Reason& r) {
    return is_of_line(r.reason);
  });
  if (own != reasons.end()) {
    shown.no_fix = own->text;
  } else if (of_line != reasons.end()) {
    shown.no_fix = of_line->text;
  }
  return shown;
}

// The result is a view of the finding's stored line and is valid no longer than that text.
std::optional<std::string_view> FindingFixes::line_of(const Finding& finding) {
  if (finding.stored_line.empty()) return std::nullopt;
  std::string_view line = finding.stored_line;
  line.remove_suffix(stored_line_end_size(line));
  // Columns on the first line count from after a byte order mark.
  if (finding.line == 1 && line.starts_with(utf_8_byte_order_mark))
    line.remove_prefix(utf_8_byte_order_mark.size());
  return line;
}

FindingFix FindingFixes::fix_of(const Finding& finding) {
  FindingFix shown;
  if (finding.kind == FindingKind::utf_16) {
    // Decided from the whole table, as the fixer decides it.
    if (finding.stored_table.empty()) return shown;
    HeldTable source(finding.stored_table);
    HeldBytes fixed;
    FindingFixer::Collected all;
    const FixResult result =
        fix_table(source, fixed, all, nullptr, TextReader::default_block_size, options_);
    if (result.read_error != 0) return shown;
    if (!result.no_table.is_table()) {
      shown.no_fix = "its text, once ASCII, is no table: " + why_no_table(result.no_table);
      return shown;
    }
    // The change of encoding comes first in the list, since the fixes after it are of the ASCII
    // text.
    if (all.fixes.empty() || all.fixes.front().kind != FixKind::utf16) {
      shown.no_fix = "the table is not UTF-16 of ASCII characters alone, within " +
                     std::to_string(longest_utf16_table >> 20) + " MiB";
      return shown;
    }
    shown.fix = all.fixes.front();
    // Reached only on success; on the returns above, fixed_table() keeps what it held before.
    fixed_table_ = std::move(fixed.held);
    return shown;
  }
  if (!has_line_fix(finding.kind) || finding.stored_line.empty()) return shown;
  // A line that came cut is longer than the fixer fixes: it says so.
  return fixer_.fix_of(finding, finding.stored_line);
}

}  // namespace hextab
