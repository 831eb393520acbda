// --format=json (and --json): JSON Lines, an object a line. Each finding
// {"type":"finding","table":NAME,"line":L,"column":C,"end_column":E,
// "severity":S,"kind":K,"code":CODE,"message":TEXT} with its "fix" or why it has none
// ("no_fix"), an unsafe fix marked "applicability":"unsafe"; then
// {"type":"more",...} when the cap left findings out and
// {"type":"summary",...} with the table's counts ("unsafe_fixable" when
// --unsafe-fixes would mend more); a file that could not be
// read or written {"type":"error","ROLE":NAME,"reason":REASON}; after the
// last table {"type":"statistic",...} for each code (--statistics) and
// {"type":"total",...} with what several tables add up to. Names and
// texts are the bytes as stored, as JSON strings (json_text.hpp).
#include "programs/report/json_text.hpp"
#include "programs/report/report_writer.hpp"

namespace hextab {
namespace {

// A fix in JSON: a word's `{"column":C,"length":N,"text":T}`; a wrap of its
// line, which puts line ends in several places, as `{"wrap":{...}}` with the
// same three fields; a UTF-16 table's, which changes every byte, as
// `{"encoding":{"from":F,"to":"ASCII"}}`.
std::string json_fix(const LineFix& fix) {
  // An unsafe fix says so, as ruff's JSON does: --fix makes it only with
  // --unsafe-fixes.
  const std::string applicability =
      fix.safety() == FixSafety::unsafe ? ",\"applicability\":\"unsafe\"" : "";
  std::string json = "{\"column\":" + std::to_string(fix.column) +
                     ",\"length\":" + std::to_string(fix.length) +
                     ",\"text\":" + json::string(fix.text) + applicability + "}";
  if (fix.kind == FixKind::utf16) {
    return "{\"encoding\":{\"from\":" + json::string(fix.old_text) +
           ",\"to\":" + json::string(fix.text) + "}}";
  }
  return fix.kind == FixKind::wrap ? "{\"wrap\":" + json + "}" : json;
}

class JsonWriter final : public ReportWriter {
 public:
  void table(ReportStream& out, const std::string& name, const ReportStyle&) override {
    out_ = &out;
    name_ = &name;
  }

  void finding(const ShownFinding& finding) override {
    out_->put(
        "{\"type\":\"finding\"," + json::name("table", *name_) + ",\"line\":" +
        std::to_string(finding.line) + ",\"column\":" + std::to_string(finding.column) +
        ",\"end_column\":" + std::to_string(finding.end_column) + ",\"severity\":\"" +
        (finding.warning() ? "warning" : "note") + "\",\"kind\":\"" + finding.kind + "\"" +
        ",\"code\":\"" + finding.code + "\"" + ",\"message\":" + json::string(finding.text) +
        (finding.fix != nullptr ? ",\"fix\":" + json_fix(*finding.fix) : std::string()) +
        (!finding.no_fix.empty() ? ",\"no_fix\":" + json::string(finding.no_fix) : std::string()) +
        "}\n");
  }

  void summary(const TableSummary& summary) override {
    if (summary.left_out > 0) {
      out_->put("{\"type\":\"more\"," + json::name("table", *name_) +
                ",\"findings\":" + std::to_string(summary.left_out) + "}\n");
    }
    if (!summary.counts_shown) return;
    out_->put("{\"type\":\"summary\"," + json::name("table", *name_) + ",\"bytes\":" +
              std::to_string(summary.bytes) + ",\"warnings\":" + std::to_string(summary.warnings) +
              ",\"notes\":" + std::to_string(summary.notes) +
              ",\"fixable\":" + std::to_string(summary.fixable) +
              (summary.unsafe_fixable > 0
                   ? ",\"unsafe_fixable\":" + std::to_string(summary.unsafe_fixable)
                   : std::string()) +
              "}\n");
  }

  void trouble(ReportStream& out, const char* role, const std::string& name,
               const std::string& reason) override {
    out.put("{\"type\":\"error\"," + json::name(role, name) +
            ",\"reason\":" + json::string(reason) + "}\n");
  }

  void statistics(ReportStream& out, const std::vector<CodeCount>& counts) override {
    for (const CodeCount& counted : counts) {
      out.put(std::string("{\"type\":\"statistic\",\"code\":\"") + counted.code +
              "\",\"count\":" + std::to_string(counted.count) +
              ",\"fixable\":" + std::to_string(counted.fixable) + "}\n");
    }
  }

  void total(ReportStream& out, const RunTotals& totals) override {
    out.put(
        "{\"type\":\"total\",\"tables\":" + std::to_string(totals.tables) + ",\"with_findings\":" +
        std::to_string(totals.with_findings) + ",\"not_read\":" + std::to_string(totals.not_read) +
        ",\"warnings\":" + std::to_string(totals.warnings) + ",\"notes\":" +
        std::to_string(totals.notes) + ",\"fixable\":" + std::to_string(totals.fixable) +
        (totals.unsafe_fixable > 0 ? ",\"unsafe_fixable\":" + std::to_string(totals.unsafe_fixable)
                                   : std::string()) +
        "}\n");
  }

  std::unique_ptr<ReportWriter> writer_for_table() const override {
    return std::make_unique<JsonWriter>();
  }

 private:
  ReportStream* out_ = nullptr;
  const std::string* name_ = nullptr;
};

}  // namespace

std::unique_ptr<ReportWriter> make_json_writer(const std::string&) {
  return std::make_unique<JsonWriter>();
}

}  // namespace hextab
