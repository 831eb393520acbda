#include "table/check/finding.hpp"

namespace hextab {

Severity severity_of(FindingKind kind) {
  return kind == FindingKind::no_final_line_feed || kind == FindingKind::long_line ||
                 kind == FindingKind::utf_8_bom
             ? Severity::note
             : Severity::warning;
}

const char* name_of(FindingKind kind) {
  switch (kind) {
    case FindingKind::word:
      return "word";
    case FindingKind::comment_line:
      return "comment_line";
    case FindingKind::address_line:
      return "address_line";
    case FindingKind::after_ctrl_z:
      return "after_ctrl_z";
    case FindingKind::too_long:
      return "too_long";
    case FindingKind::no_final_line_feed:
      return "no_final_line_feed";
    case FindingKind::long_line:
      return "long_line";
    case FindingKind::utf_16:
      return "utf_16";
    case FindingKind::utf_8_bom:
      return "utf_8_bom";
    case FindingKind::binary:
      return "binary";
    case FindingKind::no_table:
      return "no_table";
  }
  return "unknown";
}

}  // namespace hextab
