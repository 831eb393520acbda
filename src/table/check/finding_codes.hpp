// Every code that a finding of hextab-check can end with, its severity and
// what it means: what --select and --ignore accept, and the rules that a
// SARIF log describes.
#pragma once

#include <span>
#include <string_view>

#include "table/check/table_check.hpp"

namespace hextab {

struct FindingCode {
  const char* code;  // as Finding::code spells it
  Severity severity;
  const char* summary;  // one sentence, as the manual says it
  const char* name;     // the code as one word in Pascal case, as code scanning names rules
  // What hextab makes of such text, and so why it is a finding.
  const char* description;
  // How to mend it by hand (whether --fix mends it is is_fixable_code's).
  const char* help;
};

// In the order the manual lists them: words, other warnings, notes.
std::span<const FindingCode> finding_codes();

// The entry of `code`, or nullptr when no finding has it.
const FindingCode* finding_code_named(std::string_view code);

}  // namespace hextab
