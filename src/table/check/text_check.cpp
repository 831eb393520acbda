/*
 * Checks bytes in memory by running check_table between a source that serves the span and a sink
 * that keeps each finding as a TextFinding.
 */
#include "table/check/text_check.hpp"

#include <algorithm>
#include <string_view>

#include "table/table_text.hpp"

namespace hextab {
// Values match TextFinding's fields by position, so swapping line and column would still compile.
TextFinding text_finding(const Finding& finding) {
  return {finding.kind,         severity_of(finding.kind),
          finding.code,         finding.line,
          finding.column,       end_column_of(finding),
          finding.text,         std::string(finding.stored_line),
          finding.line_goes_on, finding.usual_pairs,
          finding.gives_bytes,  finding.bytes_before};
}

void KeptFindings::found(const Finding& finding) {
  kept_->push_back(text_finding(finding));
}

// Ten bytes read with capacity 4 give 4, 4, 2, then 0 with error 0, which marks the end.
ByteSource::Result HeldSource::read(std::uint8_t* buffer, std::size_t capacity) {
  const std::size_t count = std::min(capacity, bytes_.size());
  std::copy_n(bytes_.begin(), count, buffer);
  bytes_ = bytes_.subspan(count);
  return {count, 0};
}

// Leaves out severity and end_column, which text_finding works out from the finding.
Finding TextFinding::as_found() const {
  Finding finding;
  finding.kind = kind;
  finding.line = line;
  finding.column = column;
  finding.text = message;
  finding.code = code;
  finding.stored_line = stored_line;
  finding.line_goes_on = line_goes_on;
  finding.usual_pairs = usual_pairs;
  finding.gives_bytes = gives_bytes;
  finding.bytes_before = bytes_before;
  return finding;
}

// The result's text is a view of the caller's bytes, so they must outlive its use.
TextCheck check_text(std::span<const std::uint8_t> text, std::size_t block_size) {
  TextCheck checked;
  checked.text = text;
  KeptFindings kept(checked.findings);
  HeldSource source(text);
  checked.result = check_table(source, kept, block_size);
  return checked;
}

}  // namespace hextab
