// --format=github: every line a GitHub Actions workflow command, which the
// runner turns into an annotation of the file and line: a warning as
// ::warning, a note as ::notice, the summaries as a ::notice of the table, a
// file that could not be read or written as ::error, and the total of
// several tables as a ::notice of no file, which the run's summary page
// lists beside the annotations. Texts and properties
// are escaped as GitHub reads them back.
#include <algorithm>

#include "programs/report/report_writer.hpp"
#include "system/platform.hpp"

namespace hextab {
namespace {

// A workflow command's message, escaped as GitHub reads it back; a
// property's value also has ':' and ',' escaped, which end it there.
std::string github_escaped(std::string_view text, bool property) {
  std::string escaped;
  for (const char c : text) {
    if (c == '%') {
      escaped += "%25";
    } else if (c == '\r') {
      escaped += "%0D";
    } else if (c == '\n') {
      escaped += "%0A";
    } else if (property && c == ':') {
      escaped += "%3A";
    } else if (property && c == ',') {
      escaped += "%2C";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// A name as a workflow command's file=, and so as GitHub names files:
// folders parted by '/', on Windows too; shown as the report shows names.
// The slashes go in before the name leaves UTF-8: in a code page of two
// bytes a character (in GBK) may end with the byte of a backslash.
std::string github_file(const ReportStream& out, const std::string& name) {
  std::string file = name;
  if (platform::backslash_separates_names()) std::replace(file.begin(), file.end(), '\\', '/');
  return out.shown_name(file);
}

// ::COMMAND file=FILE,title=TITLE::TEXT, escaped.
std::string github_command(std::string_view command, const std::string& file,
                           std::string_view title, std::string_view text) {
  return std::string("::").append(command) + " file=" + github_escaped(file, true) +
         ",title=" + github_escaped(title, true) + "::" + github_escaped(text, false) + "\n";
}

class GithubWriter final : public ReportWriter {
 public:
  void table(ReportStream& out, const std::string& name, const ReportStyle&) override {
    out_ = &out;
    shown_name_ = out.shown_name(name);
    file_ = github_file(out, name);
  }
  void finding(const ShownFinding& finding) override {
    // endColumn is the last column of the span, as GitHub reads it.
    const std::uint64_t end = finding.end_column - 1;
    out_->put(std::string("::") + (finding.warning() ? "warning" : "notice") +
              " file=" + github_escaped(file_, true) + ",line=" + std::to_string(finding.line) +
              ",col=" + std::to_string(finding.column) + ",endColumn=" + std::to_string(end) +
              ",title=" + github_escaped(std::string("hextab-check [") + finding.code + "]", true) +
              "::" + github_escaped(finding.text_with_no_fix(), false) + "\n");
  }

  void summary(const TableSummary& summary) override {
    if (summary.left_out > 0) notice(summary.left_out_text());
    if (summary.counts_shown) notice(summary.counts_text());
  }

  void trouble(ReportStream& out, const char*, const std::string& name,
               const std::string& reason) override {
    out.put(github_command("error", github_file(out, name), "hextab-check",
                           out.shown_name(name) + ": " + reason));
  }

  void total(ReportStream& out, const RunTotals& totals) override {
    out.put("::notice title=hextab-check::" + github_escaped(totals.text(), false) + "\n");
  }

  std::unique_ptr<ReportWriter> writer_for_table() const override {
    return std::make_unique<GithubWriter>();
  }

 private:
  // A ::notice of the table: the summaries.
  void notice(const std::string& text) {
    out_->put(github_command("notice", file_, "hextab-check", shown_name_ + ": " + text));
  }

  ReportStream* out_ = nullptr;
  std::string shown_name_;
  std::string file_;  // the name as file= gives it
};

}  // namespace

std::unique_ptr<ReportWriter> make_github_writer(const std::string&) {
  return std::make_unique<GithubWriter>();
}

}  // namespace hextab
