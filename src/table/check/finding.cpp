/*
 * Works out from a finding's kind and stored line where the text it is about ends, how severe it
 * is, and the kind's fixed name. The column arithmetic asks for the severity first, since a note
 * covers one place whatever its line holds. No state is kept between calls.
 */
#include "table/check/finding.hpp"

#include <algorithm>

#include "table/table_text.hpp"

namespace hextab {

std::uint64_t end_column_of(const Finding& finding) {
  if (severity_of(finding.kind) == Severity::note) return finding.column + 1;
  // The line as its columns count: without its line end, and on the first
  // line without a byte order mark.
  std::string_view line = finding.stored_line;
  line.remove_suffix(stored_line_end_size(line));
  if (finding.line == 1 && line.starts_with(utf_8_byte_order_mark)) {
    line.remove_prefix(utf_8_byte_order_mark.size());
  }
  // Also covers an empty stored line: its size is 0, so column 1 ends at 2.
  if (finding.column > line.size()) return finding.column + 1;  // past the line's bytes
  // A trailing comment is about the rest of its line.
  if (finding.kind == FindingKind::trailing_comment) return line.size() + 1;
  auto at = static_cast<std::size_t>(finding.column - 1);
  while (at < line.size() && !is_separator(static_cast<std::uint8_t>(line[at]))) ++at;
  // For "0A 1b" and column 4 the scan goes from index 3 to 5 and gives 6. On a separator it does
  // not move, and the maximum still gives one byte.
  return std::max<std::uint64_t>(at + 1, finding.column + 1);
}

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
    case FindingKind::trailing_comment:
      return "trailing_comment";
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
  // Reached only by a value outside the enumerators; with no default case, compilers can warn of a
  // kind left out above.
  return "unknown";
}

}  // namespace hextab
