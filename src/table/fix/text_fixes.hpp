// The fixes of a text checked in memory (check_text), each finding's as a
// report shows it with the finding: from FindingFixer, which makes them from
// the fixes of the finding's line exactly as fix_table makes them.
#pragma once

#include <vector>

#include "table/check/text_check.hpp"
#include "table/fix/finding_fix.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

// The fix of each finding of `checked`, in the same order: a word's, or the
// wrap of its line, or why a finding that a fix could mend has none. (The
// fix of a UTF-16 table, the whole table converted, is made from the table
// as stored by the --fix command's FindingFixes, not here.)
std::vector<FindingFix> fixes_of(const TextCheck& checked, const FixOptions& options = {});

}  // namespace hextab
