// --format=text, the default: a finding a line in the form compilers use,
// FILE:LINE:COLUMN: warning: TEXT [CODE], which editors and CI parse; at a
// terminal in colour and with the source line, a caret and the fix-it under
// it (source_view.hpp); then a table's summary line. A file that could not
// be read or written has only its line on standard error. After the last
// table, the count of each code in aligned columns (--statistics) and the
// total line.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "programs/report/check_report.hpp"
#include "programs/report/report_writer.hpp"
#include "programs/report/source_view.hpp"

namespace hextab {
namespace {

class TextWriter final : public ReportWriter {
 public:
  void table(ReportStream& out, const std::string& name, const ReportStyle& style) override {
    out_ = &out;
    shown_name_ = out.shown_name(name);
    source_ = style.source;
    colour_ = style.colour;
  }
  bool wants_source_line() const override { return source_; }

  void finding(const ShownFinding& finding) override {
    const std::string text = finding.text_with_no_fix();
    if (source_ || colour_) {
      out_->put(source_view(finding, text));
      return;
    }
    out_->put(shown_name_ + ":" + std::to_string(finding.line) + ":" +
              std::to_string(finding.column) + ": " + (finding.warning() ? "warning" : "note") +
              ": " + text + " [" + finding.code + "]\n");
  }

  void summary(const TableSummary& summary) override {
    if (summary.left_out > 0) out_->put(shown_name_ + ": " + summary.left_out_text() + "\n");
    if (summary.counts_shown) out_->put(shown_name_ + ": " + summary.counts_text() + "\n");
  }

  void trouble(ReportStream&, const char*, const std::string&, const std::string&) override {}

  // COUNT  CODE  FIXABLE fixable, each column as wide as its widest entry,
  // and no space at the end of a line.
  void statistics(ReportStream& out, const std::vector<CodeCount>& counts) override {
    std::size_t count_width = 0, code_width = 0, fixable_width = 0;
    for (const CodeCount& counted : counts) {
      count_width = std::max(count_width, std::to_string(counted.count).size());
      code_width = std::max(code_width, std::string_view(counted.code).size());
      if (counted.fixable > 0) {
        fixable_width = std::max(fixable_width, std::to_string(counted.fixable).size());
      }
    }
    std::string lines;
    for (const CodeCount& counted : counts) {
      const std::string count = std::to_string(counted.count);
      lines.append(count_width - count.size(), ' ').append(count).append("  ");
      lines += counted.code;
      if (counted.fixable > 0) {
        const std::string fixable = std::to_string(counted.fixable);
        lines.append(code_width - std::string_view(counted.code).size() + 2, ' ');
        lines.append(fixable_width - fixable.size(), ' ').append(fixable).append(" fixable");
      }
      lines += '\n';
    }
    if (!lines.empty()) out.put(lines);
  }

  void total(ReportStream& out, const RunTotals& totals) override { out.put(totals.text() + "\n"); }

  std::unique_ptr<ReportWriter> writer_for_table() const override {
    return std::make_unique<TextWriter>();
  }

 private:
  // The location line, and under it the source line with its caret and
  // fix-it when the table has the line.
  std::string source_view(const ShownFinding& finding, const std::string& text) const {
    std::string lines = view::location_line(shown_name_, finding.line, finding.column,
                                            finding.warning(), text, finding.code, colour_);
    if (!finding.source_line) return lines;
    const LineFix* fix = finding.fix;
    // At a terminal a finding that --fix mends says so, and one that only
    // --unsafe-fixes mends says that.
    if (fix != nullptr) {
      lines.insert(lines.size() - 1,
                   fix->safety() == FixSafety::unsafe ? " [unsafe fix]" : " [fixable]");
    }
    const std::uint64_t caret =
        fix != nullptr && fix->kind != FixKind::wrap && fix->safety() == FixSafety::safe
            ? fix->length
        : !finding.warning() ? 1
                             : finding.end_column - finding.column;
    lines += view::source_lines(finding.line, *finding.source_line, finding.column, caret,
                                fix != nullptr && fix->kind != FixKind::utf16
                                    ? std::string_view(fix->text)
                                    : std::string_view(),
                                colour_, finding.line_goes_on);
    return lines;
  }

  ReportStream* out_ = nullptr;
  std::string shown_name_;
  bool source_ = false;
  bool colour_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> make_text_writer(const std::string&) {
  return std::make_unique<TextWriter>();
}

}  // namespace hextab
