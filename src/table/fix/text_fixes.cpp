#include "table/fix/text_fixes.hpp"

namespace hextab {

std::vector<FindingFix> fixes_of(const TextCheck& checked, const FixOptions& options) {
  FindingFixer fixer(options);
  std::vector<FindingFix> fixes;
  fixes.reserve(checked.findings.size());
  for (const TextFinding& finding : checked.findings) {
    // Findings past the last line have no line to fix.
    if (!has_line_fix(finding.kind) || finding.stored_line.empty()) {
      fixes.emplace_back();
      continue;
    }
    fixes.push_back(fixer.fix_of(finding.as_found(), finding.stored_line));
  }
  return fixes;
}

}  // namespace hextab
