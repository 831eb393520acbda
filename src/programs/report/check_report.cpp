#include "programs/report/check_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "programs/report/source_view.hpp"
#include "system/platform.hpp"
#include "table/check/finding_codes.hpp"
#include "table/count_of.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// A JSON string; a byte that is not part of valid UTF-8 becomes U+FFFD and
// sets `lossy`.
std::string json_string(std::string_view text, bool* lossy = nullptr) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence(text, at);
    if (length == 0) {
      json += "\\ufffd";
      if (lossy != nullptr) *lossy = true;
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text, at, length);
    }
    at += length;
  }
  return json + "\"";
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text += i <= count ? digits[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

// `"ROLE":NAME` and, when the name is not valid UTF-8, its exact bytes in
// `"ROLE_base64"`.
std::string json_name(std::string_view role, std::string_view name) {
  bool lossy = false;
  std::string json = "\"";
  json.append(role).append("\":").append(json_string(name, &lossy));
  if (lossy)
    json.append(",\"").append(role).append("_base64\":\"").append(base64(name)).append("\"");
  return json;
}

// A fix in JSON: a word's `"fix":{"column":C,"length":N,"text":T}`; a
// wrap of its line, which puts line ends in several places, as
// `"fix":{"wrap":{...}}` with the same three fields; a UTF-16 table's, which
// changes every byte, as `"fix":{"encoding":{"from":F,"to":"ASCII"}}`.
std::string json_fix(const FindingFixes::Mend& fix) {
  std::string json = "{\"column\":" + std::to_string(fix.column) +
                     ",\"length\":" + std::to_string(fix.length) +
                     ",\"text\":" + json_string(fix.text) + "}";
  if (fix.kind == FixKind::utf16) {
    return "{\"encoding\":{\"from\":" + json_string(fix.old_text) +
           ",\"to\":" + json_string(fix.text) + "}}";
  }
  return fix.kind == FixKind::wrap ? "{\"wrap\":" + json + "}" : json;
}

// Bytes of the word at `column` (from 1) of `line` (without its line end):
// to the next separator.
std::uint64_t word_length(std::string_view line, std::uint64_t column) {
  std::uint64_t length = 0;
  for (std::uint64_t at = column - 1; at < line.size(); ++at, ++length) {
    if (is_separator(static_cast<std::uint8_t>(line[static_cast<std::size_t>(at)]))) break;
  }
  return length;
}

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
  return out.at_terminal() ? file : platform::printable_name(file);
}

// ::COMMAND file=FILE,title=TITLE::TEXT, escaped.
std::string github_command(std::string_view command, const std::string& file,
                           std::string_view title, std::string_view text) {
  return std::string("::").append(command) + " file=" + github_escaped(file, true) +
         ",title=" + github_escaped(title, true) + "::" + github_escaped(text, false) + "\n";
}

// {"text":TEXT}: SARIF's message and description objects.
std::string sarif_message(std::string_view text) {
  return "{\"text\":" + json_string(text) + "}";
}

// The artifact of a table: its URI, or for standard input, which has none,
// a description.
std::string sarif_artifact(const std::string& table) {
  if (table == "-") return "{\"description\":{\"text\":\"standard input\"}}";
  return "{\"uri\":" + json_string(uri_of_name(table)) + "}";
}

}  // namespace

std::optional<ReportFormat> report_format_named(std::string_view name) {
  if (name == "text") return ReportFormat::text;
  if (name == "json") return ReportFormat::json;
  if (name == "github") return ReportFormat::github;
  if (name == "sarif") return ReportFormat::sarif;
  return std::nullopt;
}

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

void SarifLog::add_failure(const std::string& name, const std::string& reason) {
  notifications_.push_back(
      "{\"level\":\"error\",\"message\":" + sarif_message(name + ": " + reason) +
      ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + sarif_artifact(name) +
      "}}]}");
  failed_ = true;
}

void SarifLog::start(ReportStream& out) {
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
  out.put(
      "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\","
      "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"hextab-check\",\"version\":" +
      json_string(version_) + ",\"rules\":[" + rules +
      "]}},\"columnKind\":\"utf16CodeUnits\",\"results\":[\n");
  started_ = true;
}

void SarifLog::add_result(ReportStream& out, std::string_view result) {
  if (!started_) start(out);
  out.put(std::string(has_results_ ? "," : "").append(result) + "\n");
  has_results_ = true;
}

void SarifLog::finish(ReportStream& out) {
  if (!started_) start(out);
  std::string notifications;
  for (const std::string& item : notifications_) {
    notifications += (notifications.empty() ? "" : ",") + item;
  }
  out.put(std::string("],\"invocations\":[{\"executionSuccessful\":") +
          (failed_ ? "false" : "true") + ",\"toolExecutionNotifications\":[" + notifications +
          "]}]}]}\n");
}

TableReport::TableReport(ReportStream& out, const std::string& table, ReportStyle style)
    : out_(out),
      table_(table),
      shown_name_(out.at_terminal() ? table : platform::printable_name(table)),
      style_(style) {
  if (style_.format == ReportFormat::github) github_file_ = github_file(out, table);
  if (style_.format == ReportFormat::sarif) style_.all = true;
  // Every format counts the findings that have a fix.
  fixes_ = std::make_unique<FindingFixes>(style.fixes);
}

TableReport::~TableReport() = default;

void TableReport::found(const Finding& finding) {
  if (style_.choice != nullptr && !style_.choice->chosen(finding.code)) return;
  const Severity severity = severity_of(finding.kind);
  FindingFix fix;
  if (fixes_) fix = fixes_->fix_of(finding);
  if (fix.fix) ++fixable_;
  if (!to_show(severity)) return;
  std::optional<std::string_view> source_line;
  if (fixes_ && (style_.format == ReportFormat::sarif || style_.format == ReportFormat::github ||
                 (style_.format == ReportFormat::text && style_.source))) {
    source_line = FindingFixes::line_of(finding);
  }
  put_finding({finding.line, finding.column, severity, name_of(finding.kind), finding.code,
               finding.text, fix.no_fix, finding.stored_table.size()},
              fix.fix ? &*fix.fix : nullptr, source_line, finding.line_goes_on);
}

void TableReport::wrong_byte_count(std::uint64_t bytes, std::uint64_t expected) {
  if (style_.choice != nullptr && !style_.choice->chosen("expect-bytes")) return;
  if (!to_show(Severity::warning)) return;
  const std::string text = "the table gives " + count_of(bytes, "byte", "bytes") + ", not the " +
                           std::to_string(expected) + " expected";
  put_finding({1, 1, Severity::warning, "expect_bytes", "expect-bytes", text}, nullptr,
              std::nullopt);
}

bool TableReport::to_show(Severity severity) {
  ++(severity == Severity::warning ? warnings_ : notes_);
  if (style_.quiet && severity == Severity::note) return false;
  if (!showing()) {
    ++left_out_;
    return false;
  }
  ++shown_;
  return true;
}

void TableReport::counted(const FindingCount& count) {
  if (style_.choice != nullptr && !style_.choice->chosen(count.code)) return;
  const Severity severity = severity_of(count.kind);
  (severity == Severity::warning ? warnings_ : notes_) += count.count;
  fixable_ += count.fixable;
  // Counted only once showing() is over: left out, as to_show() counts them.
  if (!(style_.quiet && severity == Severity::note)) left_out_ += count.count;
}

void TableReport::put_finding(const Shown& finding, const FindingFixes::Mend* fix,
                              std::optional<std::string_view> source_line, bool line_goes_on) {
  const bool warning = finding.severity == Severity::warning;
  const char* severity_name = warning ? "warning" : "note";
  // The bytes of the line that the finding is about: its fix's, or the
  // word's; one for a note, which is about a place.
  const auto length = [&]() -> std::uint64_t {
    if (fix != nullptr && fix->kind != FixKind::wrap && fix->kind != FixKind::utf16) {
      return std::max<std::uint64_t>(1, fix->length);
    }
    if (!warning || !source_line) return 1;
    return std::max<std::uint64_t>(1, word_length(*source_line, finding.column));
  };
  if (style_.format == ReportFormat::json) {
    out_.put(
        "{\"type\":\"finding\"," + json_name("table", table_) + ",\"line\":" +
        std::to_string(finding.line) + ",\"column\":" + std::to_string(finding.column) +
        ",\"severity\":\"" + severity_name + "\",\"kind\":\"" + finding.kind + "\"" +
        ",\"code\":\"" + finding.code + "\"" + ",\"message\":" + json_string(finding.text) +
        (fix != nullptr ? ",\"fix\":" + json_fix(*fix) : std::string()) +
        (!finding.no_fix.empty() ? ",\"no_fix\":" + json_string(finding.no_fix) : std::string()) +
        "}\n");
    return;
  }
  // A fix withheld says why at the end of the text, before the code.
  std::string text(finding.text);
  if (!finding.no_fix.empty()) text.append(" (no fix: ").append(finding.no_fix).append(")");
  switch (style_.format) {
    case ReportFormat::sarif: {
      Shown said = finding;
      said.text = text;
      put_sarif_result(said, fix, length(), source_line);
      return;
    }
    case ReportFormat::github: {
      // endColumn is the last column of the span, as GitHub reads it.
      const std::uint64_t end = finding.column + length() - 1;
      out_.put(
          std::string("::") + (warning ? "warning" : "notice") +
          " file=" + github_escaped(github_file_, true) + ",line=" + std::to_string(finding.line) +
          ",col=" + std::to_string(finding.column) + ",endColumn=" + std::to_string(end) +
          ",title=" + github_escaped(std::string("hextab-check [") + finding.code + "]", true) +
          "::" + github_escaped(text, false) + "\n");
      return;
    }
    case ReportFormat::json:
    case ReportFormat::text:
      break;
  }
  if (style_.source || style_.colour) {
    std::string lines = view::location_line(shown_name_, finding.line, finding.column, warning,
                                            text, finding.code, style_.colour);
    if (source_line) {
      // At a terminal a finding that --fix mends says so.
      if (fix != nullptr) lines.insert(lines.size() - 1, " [fixable]");
      const std::uint64_t caret = fix != nullptr && fix->kind != FixKind::wrap ? fix->length
                                  : !warning                                   ? 1
                                             : word_length(*source_line, finding.column);
      lines += view::source_lines(finding.line, *source_line, finding.column, caret,
                                  fix != nullptr && fix->kind != FixKind::utf16
                                      ? std::string_view(fix->text)
                                      : std::string_view(),
                                  style_.colour, line_goes_on);
    }
    out_.put(lines);
  } else {
    out_.put(shown_name_ + ":" + std::to_string(finding.line) + ":" +
             std::to_string(finding.column) + ": " + severity_name + ": " + text + " [" +
             finding.code + "]\n");
  }
}

// The SARIF column (from 1, in UTF-16 code units) of the byte column
// `column` (from 1) of `line`, as a consumer counts it: over the line
// decoded as UTF-8, a byte that is not UTF-8 counting as one unit, and so
// does each byte past the end of what the check handed over of the line
// (all of it when there is none), which is ASCII but in a line of more than
// longest_handed_line bytes. A column inside a character is the one after
// it: a region holds whole characters.
std::uint64_t TableReport::sarif_column(std::optional<std::string_view> line,
                                        std::uint64_t line_number, std::uint64_t column,
                                        ColumnCursor& cursor) {
  if (!line) return column;
  const std::uint64_t byte = column - 1;
  if (cursor.line != line_number || cursor.byte > byte) cursor = {line_number, 0, 0};
  const std::string_view text = *line;
  while (cursor.byte < byte) {
    if (cursor.byte >= text.size()) {
      cursor.units += byte - cursor.byte;
      cursor.byte = byte;
      break;
    }
    const std::size_t length =
        std::max<std::size_t>(1, utf8_sequence(text, static_cast<std::size_t>(cursor.byte)));
    // Past U+FFFF, a surrogate pair.
    cursor.units += length == 4 ? 2 : 1;
    cursor.byte += length;
  }
  return cursor.units + 1;
}

void TableReport::put_sarif_result(const Shown& finding, const FindingFixes::Mend* fix,
                                   std::uint64_t length,
                                   std::optional<std::string_view> source_line) {
  const std::string artifact = sarif_artifact(table_);
  const std::string line = std::to_string(finding.line);
  // SARIF's endColumn is the column after the region.
  const auto region = [&](std::uint64_t column, std::uint64_t bytes, ColumnCursor& start,
                          ColumnCursor& end) {
    return "{\"startLine\":" + line + ",\"startColumn\":" +
           std::to_string(sarif_column(source_line, finding.line, column, start)) +
           ",\"endColumn\":" +
           std::to_string(sarif_column(source_line, finding.line, column + bytes, end)) + "}";
  };
  std::string result = std::string("{\"ruleId\":\"") + finding.code + "\",\"level\":\"" +
                       (finding.severity == Severity::warning ? "warning" : "note") +
                       "\",\"message\":" + sarif_message(finding.text) +
                       ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + artifact +
                       ",\"region\":" + region(finding.column, length, start_, end_) + "}}]";
  if (fix != nullptr) {
    // A change of encoding rewrites every byte: one replacement of the whole
    // table by --fix's.
    const std::string replacement =
        fix->kind == FixKind::utf16
            ? "{\"deletedRegion\":{\"byteOffset\":0,\"byteLength\":" +
                  std::to_string(finding.table_bytes) + "},\"insertedContent\":{\"binary\":\"" +
                  base64({reinterpret_cast<const char*>(fixes_->fixed_table().data()),
                          fixes_->fixed_table().size()}) +
                  "\"}}"
            : "{\"deletedRegion\":" + region(fix->column, fix->length, fix_start_, fix_end_) +
                  ",\"insertedContent\":{\"text\":" + json_string(fix->text) + "}}";
    result += ",\"fixes\":[{\"artifactChanges\":[{\"artifactLocation\":" + artifact +
              ",\"replacements\":[" + replacement + "]}]}]";
  }
  style_.sarif->add_result(out_, result + "}");
}

void TableReport::put_github_notice(const std::string& text) {
  out_.put(github_command("notice", github_file_, "hextab-check", shown_name_ + ": " + text));
}

void TableReport::summary(std::uint64_t bytes) {
  // SARIF has every result, and no summary.
  if (style_.format == ReportFormat::sarif) return;
  const bool json = style_.format == ReportFormat::json;
  const bool github = style_.format == ReportFormat::github;
  if (left_out_ > 0) {
    const std::string more =
        count_of(left_out_, "more finding", "more findings") + " not shown (--all shows every one)";
    if (json) {
      out_.put("{\"type\":\"more\"," + json_name("table", table_) +
               ",\"findings\":" + std::to_string(left_out_) + "}\n");
    } else if (github) {
      put_github_notice(more);
    } else {
      out_.put(shown_name_ + ": " + more + "\n");
    }
  }
  if (style_.quiet && warnings_ == 0) return;
  if (json) {
    out_.put("{\"type\":\"summary\"," + json_name("table", table_) +
             ",\"bytes\":" + std::to_string(bytes) + ",\"warnings\":" + std::to_string(warnings_) +
             ",\"notes\":" + std::to_string(notes_) + ",\"fixable\":" + std::to_string(fixable_) +
             "}\n");
    return;
  }
  const std::string counts =
      count_of(bytes, "byte", "bytes") + ", " + count_of(warnings_, "warning", "warnings") + ", " +
      count_of(notes_, "note", "notes") +
      (fixable_ > 0 ? ", " + std::to_string(fixable_) + " fixable with --fix" : "");
  if (github) {
    put_github_notice(counts);
  } else {
    out_.put(shown_name_ + ": " + counts + "\n");
  }
}

void put_error_record(ReportStream& out, const ReportStyle& style, const char* role,
                      const std::string& name, const std::string& reason) {
  switch (style.format) {
    case ReportFormat::json:
      out.put("{\"type\":\"error\"," + json_name(role, name) +
              ",\"reason\":" + json_string(reason) + "}\n");
      return;
    case ReportFormat::github: {
      const std::string shown = out.at_terminal() ? name : platform::printable_name(name);
      out.put(
          github_command("error", github_file(out, name), "hextab-check", shown + ": " + reason));
      return;
    }
    case ReportFormat::sarif:
      style.sarif->add_failure(name, reason);
      return;
    case ReportFormat::text:
      return;
  }
}

}  // namespace hextab
