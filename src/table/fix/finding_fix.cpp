#include "table/fix/finding_fix.hpp"

#include <algorithm>
#include <array>

namespace hextab {

bool is_fixable_code(std::string_view code) {
  static constexpr std::array<std::string_view, 6> fixable = {"lower-case", "digit-run", "comma",
                                                              "tab",        "cut-at-99", "utf-16"};
  return std::find(fixable.begin(), fixable.end(), code) != fixable.end();
}

void FindingFixer::Collected::fixed(std::span<const FixView> fixes_made) {
  for (const FixView& fix : fixes_made) {
    fixes.push_back(
        {fix.kind, fix.column, fix.length, std::string(fix.old_text), std::string(fix.text)});
  }
}

void FindingFixer::Collected::withheld(std::span<const WithheldFix> withheld) {
  for (const WithheldFix& one : withheld) {
    reasons.push_back({one.reason, one.column, why_not_fixed(one)});
  }
}

FindingFix FindingFixer::fix_of(const Finding& finding, std::string_view stored) {
  FindingFix shown;
  if (finding.kind != FindingKind::word) return shown;
  if (finding.line != line_) {
    collected_ = Collected{};
    fixes_of_line(stored, finding.line, collected_, options_);
    line_ = finding.line;
    wrap_given_ = false;
  }
  const std::vector<LineFix>& fixes = collected_.fixes;
  const bool wrapped = !fixes.empty() && fixes.back().kind == FixKind::wrap;
  if (wrapped && !wrap_given_) {
    wrap_given_ = true;
    shown.fix = fixes.back();
    return shown;
  }
  for (const LineFix& fix : fixes) {
    if (fix.kind != FixKind::wrap && fix.column == finding.column) {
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
  const auto own = std::find_if(reasons.begin(), reasons.end(), [&](const Collected::Reason& r) {
    return !is_of_line(r.reason) && r.column == finding.column;
  });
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

}  // namespace hextab
