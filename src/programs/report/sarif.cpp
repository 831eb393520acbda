// --format=sarif: one SARIF 2.1.0 log for the whole run, for code scanning:
// the tool and its rules (a rule a code), each finding a result with its
// region in UTF-16 columns and its fix as a replacement, each file that
// could not be read or written a notification at level error, which makes
// the run unsuccessful. Written as it goes, so that a run of millions of
// results holds none: a line with the tool and its rules, a line for each
// result, and when the run ends a line with the invocation, which ends the
// log. It has every finding, and no summary.
#include <cstdio>
#include <vector>

#include "programs/report/json_text.hpp"
#include "programs/report/report_writer.hpp"
#include "system/platform.hpp"
#include "table/check/finding_codes.hpp"
#include "table/utf8.hpp"

namespace hextab {
namespace {

// {"text":TEXT}: SARIF's message and description objects.
std::string sarif_message(std::string_view text) {
  return "{\"text\":" + json::string(text) + "}";
}

// The artifact of a table: its URI, or for standard input, which has none,
// a description.
std::string sarif_artifact(const std::string& table) {
  if (table == "-") return "{\"description\":{\"text\":\"standard input\"}}";
  return "{\"uri\":" + json::string(uri_of_name(table)) + "}";
}

// The rules: a finding code each, with its texts and level.
std::string sarif_rules() {
  std::string rules;
  for (const FindingCode& code : finding_codes()) {
    if (!rules.empty()) rules += ',';
    std::string help = code.help;
    if (is_fixable_code(code.code)) {
      help += " hextab-check --fix mends it where the bytes meant are beyond doubt.";
    }
    rules += std::string("{\"id\":\"") + code.code + "\",\"name\":\"" + code.name +
             "\",\"shortDescription\":" + sarif_message(code.summary) +
             ",\"fullDescription\":" + sarif_message(code.description) +
             ",\"help\":" + sarif_message(help) + ",\"defaultConfiguration\":{\"level\":\"" +
             (code.severity == Severity::warning ? "warning" : "note") + "\"}}";
  }
  return rules;
}

class SarifWriter final : public ReportWriter {
 public:
  explicit SarifWriter(std::string version) : version_(std::move(version)) {}

  void table(ReportStream& out, const std::string& name, const ReportStyle&) override {
    out_ = &out;
    artifact_ = sarif_artifact(name);
    columns_ = {};
  }
  // For the columns, counted in UTF-16 code units of the line.
  bool wants_source_line() const override { return true; }
  // Code scanning would lose the rest without a word.
  bool shows_every_finding() const override { return true; }
  void finding(const ShownFinding& finding) override;
  void summary(const TableSummary&) override {}

  void trouble(ReportStream&, const char*, const std::string& name,
               const std::string& reason) override {
    notifications_.push_back(
        "{\"level\":\"error\",\"message\":" + sarif_message(name + ": " + reason) +
        ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + sarif_artifact(name) +
        "}}]}");
    failed_ = true;
  }
  void finish(ReportStream& out) override;

  // A table's writer keeps its results, which the run's writer puts into
  // the log after those of the tables before it.
  std::unique_ptr<ReportWriter> writer_for_table() const override {
    auto writer = std::make_unique<SarifWriter>(version_);
    writer->keeps_results_ = true;
    return writer;
  }
  void take_table(ReportStream& out, ReportWriter& table_writer, ReportStream& lines) override;

 private:
  // Where the columns of the finding's line were last counted: its region's
  // start and end, and its fix's.
  struct Columns {
    utf8::Utf16Columns start;
    utf8::Utf16Columns end;
    utf8::Utf16Columns fix_start;
    utf8::Utf16Columns fix_end;
  };

  void start(ReportStream& out);
  // A result (without its "}\n") into the log.
  void put_result(ReportStream& out, const std::string& result);
  // {"startLine":...,"startColumn":...,"endColumn":...} of `bytes` bytes
  // from byte column `column` of the finding's line.
  std::string region(const ShownFinding& finding, std::uint64_t column, std::uint64_t bytes,
                     utf8::Utf16Columns& start, utf8::Utf16Columns& end);
  std::string replacement(const ShownFinding& finding);

  std::string version_;
  bool started_ = false;
  bool has_results_ = false;
  std::vector<std::string> notifications_;
  bool failed_ = false;
  bool keeps_results_ = false;        // a table's writer, whose results wait in
  std::vector<std::string> results_;  // for the run's writer
  // The table in hand.
  ReportStream* out_ = nullptr;
  std::string artifact_;
  Columns columns_;
};

void SarifWriter::start(ReportStream& out) {
  out.put(
      "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\","
      "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"hextab-check\",\"version\":" +
      json::string(version_) + ",\"rules\":[" + sarif_rules() +
      "]}},\"columnKind\":\"utf16CodeUnits\",\"results\":[\n");
  started_ = true;
}

std::string SarifWriter::region(const ShownFinding& finding, std::uint64_t column,
                                std::uint64_t bytes, utf8::Utf16Columns& start,
                                utf8::Utf16Columns& end) {
  // SARIF's endColumn is the column after the region.
  return "{\"startLine\":" + std::to_string(finding.line) + ",\"startColumn\":" +
         std::to_string(start.column_of(finding.source_line, finding.line, column)) +
         ",\"endColumn\":" +
         std::to_string(end.column_of(finding.source_line, finding.line, column + bytes)) + "}";
}

std::string SarifWriter::replacement(const ShownFinding& finding) {
  const LineFix& fix = *finding.fix;
  // A change of encoding rewrites every byte: one replacement of the whole
  // table by --fix's.
  if (fix.kind == FixKind::utf16) {
    return "{\"deletedRegion\":{\"byteOffset\":0,\"byteLength\":" +
           std::to_string(finding.table_bytes) + "},\"insertedContent\":{\"binary\":\"" +
           json::base64({reinterpret_cast<const char*>(finding.fixed_table.data()),
                         finding.fixed_table.size()}) +
           "\"}}";
  }
  // A line's deletion takes its line end: up to the start of the next line.
  if (fix.kind == FixKind::delete_line && finding.source_line &&
      fix.length > finding.source_line->size()) {
    return "{\"deletedRegion\":{\"startLine\":" + std::to_string(finding.line) +
           ",\"startColumn\":1,\"endLine\":" + std::to_string(finding.line + 1) +
           ",\"endColumn\":1},\"insertedContent\":{\"text\":\"\"}}";
  }
  return "{\"deletedRegion\":" +
         region(finding, fix.column, fix.length, columns_.fix_start, columns_.fix_end) +
         ",\"insertedContent\":{\"text\":" + json::string(fix.text) + "}}";
}

void SarifWriter::finding(const ShownFinding& finding) {
  std::string result = std::string("{\"ruleId\":\"") + finding.code + "\",\"level\":\"" +
                       (finding.warning() ? "warning" : "note") +
                       "\",\"message\":" + sarif_message(finding.text_with_no_fix()) +
                       ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + artifact_ +
                       ",\"region\":" +
                       region(finding, finding.column, finding.end_column - finding.column,
                              columns_.start, columns_.end) +
                       "}}]";
  if (finding.fix != nullptr) {
    // SARIF has no word for a fix's safety: an unsafe one says it in the
    // fix's property bag, as JSON does.
    const std::string properties = finding.fix->safety() == FixSafety::unsafe
                                       ? ",\"properties\":{\"applicability\":\"unsafe\"}"
                                       : "";
    result += ",\"fixes\":[{\"artifactChanges\":[{\"artifactLocation\":" + artifact_ +
              ",\"replacements\":[" + replacement(finding) + "]}]" + properties + "}]";
  }
  if (keeps_results_) {
    results_.push_back(std::move(result));
    return;
  }
  put_result(*out_, result);
}

void SarifWriter::put_result(ReportStream& out, const std::string& result) {
  if (!started_) start(out);
  out.put(std::string(has_results_ ? "," : "").append(result) + "}\n");
  has_results_ = true;
}

void SarifWriter::take_table(ReportStream& out, ReportWriter& table_writer, ReportStream& lines) {
  lines.hand_over();
  auto& table = static_cast<SarifWriter&>(table_writer);
  for (const std::string& result : table.results_) put_result(out, result);
  table.results_.clear();
  for (std::string& item : table.notifications_) notifications_.push_back(std::move(item));
  failed_ = failed_ || table.failed_;
}

void SarifWriter::finish(ReportStream& out) {
  if (!started_) start(out);
  std::string notifications;
  for (const std::string& item : notifications_) {
    notifications += (notifications.empty() ? "" : ",") + item;
  }
  out.put(std::string("],\"invocations\":[{\"executionSuccessful\":") +
          (failed_ ? "false" : "true") + ",\"toolExecutionNotifications\":[" + notifications +
          "]}]}]}\n");
}

}  // namespace

std::string uri_of_name(const std::string& name) {
  const std::string path = platform::uri_path(name);
  const bool absolute = path.starts_with('/');
  std::string uri = absolute ? "file://" : "";
  // A ':' may stand in the path of a file URI (C:), but in a relative one it
  // would be read as ending a scheme.
  const std::string_view unreserved = absolute ? "-._~/:" : "-._~/";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || unreserved.find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri;
}

std::unique_ptr<ReportWriter> make_sarif_writer(const std::string& version) {
  return std::make_unique<SarifWriter>(version);
}

}  // namespace hextab
