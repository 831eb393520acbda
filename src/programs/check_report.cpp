/*
 * Turns the findings about one table into printed records, as text lines or as JSON Lines. Each
 * finding, whether it comes through found() or from wrong_byte_count(), passes through
 * put_finding(), which applies the quiet filter and the cap, counts what it prints and what it
 * drops, and formats the record. summary() reads the count of dropped findings, so it belongs
 * after the last of them. Records go whole to a ReportStream, which keeps the first write error
 * until close() returns it. The JSON helpers escape names and messages so that their strings stay
 * valid UTF-8 whatever bytes they hold.
 */
#include "programs/check_report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "programs/source_view.hpp"
#include "system/platform.hpp"
#include "table/count_of.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  // Read as unsigned, since a plain char may be negative and would then compare wrongly with the
  // bounds below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte only, narrowed below for some leads; the third and fourth bytes
  // may be anything from 80 to BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 80 to BF are continuation bytes and C0 and C1 could only begin overlong forms, so none of them
  // may lead.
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
  // A sequence cut off by the end of the text is invalid, as E2 82 with nothing after it is. This
  // also keeps the loop below within the text.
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

// Base64 with padding: every three bytes become four digits of six bits. The single byte FF is
// widened to the group FF0000, whose first two digits are 63 and 48, so the result is "/w==". No
// bytes give an empty string.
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
      // `count` bytes reach into count + 1 digits; the places after those hold no data and become
      // '='.
      text += i <= count ? digits[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

// `"ROLE":NAME` and, when the name is not valid UTF-8, its exact bytes in
// `"ROLE_base64"`.
std::string json_name(std::string_view role, std::string_view name) {
  // json_string() only sets this flag and does not clear it, so it has to start as false.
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
  // Here old_text and text are the encodings changed from and to, and the column and length have
  // no place in the record.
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
  // A column past the end of the line gives 0, as the loop does not start.
  for (std::uint64_t at = column - 1; at < line.size(); ++at, ++length) {
    if (is_separator(static_cast<std::uint8_t>(line[static_cast<std::size_t>(at)]))) break;
  }
  return length;
}

}  // namespace

ReportStream::ReportStream(std::FILE* stream)
    : stream_(stream), at_terminal_(platform::is_terminal(stream)) {}

// Falls back to fwrite when the stream is no terminal or write_to_terminal returns false. Later
// lines are still written after a failure, but error_ keeps the first one.
void ReportStream::put(const std::string& line) {
  if (at_terminal_ && platform::write_to_terminal(stream_, line)) return;
  if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size() && error_ == 0) {
    // EIO stands in when errno is 0, because a 0 from close() means that every write succeeded.
    error_ = errno != 0 ? errno : EIO;
  }
}

int ReportStream::close() {
  // Buffered text may fail only when it is flushed, so the outcome is not known before this. The
  // stream itself is left open.
  if (std::fflush(stream_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  return error_;
}

// Keeps references to `out` and `table`, so both must outlive the report.
TableReport::TableReport(ReportStream& out, const std::string& table, ReportStyle style)
    : out_(out),
      table_(table),
      shown_name_(out.at_terminal() ? table : platform::printable_name(table)),
      style_(style) {
  // Plain text lines show neither fixes nor source lines, so fixes_ stays null for them and
  // found() looks nothing up.
  if ((style.json || style.source) && table != "-") {
    fixes_ = std::make_unique<FindingFixes>(table, style.fixes);
  }
}

TableReport::~TableReport() = default;

void TableReport::found(const Finding& finding) {
  FindingFix fix;
  std::optional<std::string_view> source_line;
  // The same tests as put_finding() makes, done ahead so that no fix or source line is looked up
  // for a finding that will not be printed. The two places must change together.
  const bool shown = !(style_.quiet && severity_of(finding.kind) == Severity::note) &&
                     (style_.all || shown_ < findings_shown);
  if (fixes_ && shown) {
    fix = fixes_->fix_of(finding);
    if (style_.source && !style_.json) source_line = fixes_->line_of(finding);
  }
  put_finding(finding.line, finding.column, severity_of(finding.kind), name_of(finding.kind),
              finding.code, finding.text, fix.fix ? &*fix.fix : nullptr, source_line, fix.no_fix);
}

// Placed at 1:1 because it is about the table as a whole, without a code, fix or source line. It
// counts towards the cap like any other finding.
void TableReport::wrong_byte_count(std::uint64_t bytes, std::uint64_t expected) {
  put_finding(1, 1, Severity::warning, "expect_bytes", "expect-bytes",
              "the table gives " + count_of(bytes, "byte", "bytes") + ", not the " +
                  std::to_string(expected) + " expected");
}

void TableReport::put_finding(std::uint64_t line, std::uint64_t column, Severity severity,
                              const char* kind, const char* code, std::string_view text,
                              const FindingFixes::Mend* fix,
                              std::optional<std::string_view> source_line,
                              std::string_view no_fix) {
  // Comes before the cap, so that a hidden note neither takes a place among the findings shown nor
  // counts as left out.
  if (style_.quiet && severity == Severity::note) return;
  // With the cap at 100, a table of 130 findings prints 100 and ends with left_out_ at 30. Testing
  // for equality is enough, since shown_ rises by one at a time and stops here.
  if (!style_.all && shown_ == findings_shown) {
    ++left_out_;
    return;
  }
  ++shown_;
  const char* severity_name = severity == Severity::warning ? "warning" : "note";
  if (style_.json) {
    // `kind` and `code` go in without escaping, so they must hold no character that JSON escapes.
    out_.put("{\"type\":\"finding\"," + json_name("table", table_) +
             ",\"line\":" + std::to_string(line) + ",\"column\":" + std::to_string(column) +
             ",\"severity\":\"" + severity_name + "\",\"kind\":\"" + kind + "\"" +
             (code != nullptr ? std::string(",\"code\":\"") + code + "\"" : std::string()) +
             ",\"message\":" + json_string(text) +
             (fix != nullptr ? ",\"fix\":" + json_fix(*fix) : std::string()) +
             (!no_fix.empty() ? ",\"no_fix\":" + json_string(no_fix) : std::string()) + "}\n");
    return;
  }
  // A fix withheld says why at the end of the text, before the code.
  std::string with_reason(text);
  if (!no_fix.empty()) with_reason.append(" (no fix: ").append(no_fix).append(")");
  // From here `text` views with_reason, which therefore has to live as long as `text` is used.
  text = with_reason;
  if (style_.source || style_.colour) {
    std::string lines =
        view::location_line(shown_name_, line, column, severity == Severity::warning, text,
                            code != nullptr ? code : "", style_.colour);
    if (source_line) {
      // How much of the line to mark: the bytes that the fix replaces, else one column for a note
      // and the whole word for a warning. A wrap changes several places, so it is treated here as
      // if there were no fix.
      const std::uint64_t length = fix != nullptr && fix->kind != FixKind::wrap ? fix->length
                                   : severity == Severity::note                 ? 1
                                                                : word_length(*source_line, column);
      // The text of a UTF-16 fix names an encoding and is no replacement for the marked word, so
      // it is not shown under the line.
      lines += view::source_lines(line, *source_line, column, length,
                                  fix != nullptr && fix->kind != FixKind::utf16
                                      ? std::string_view(fix->text)
                                      : std::string_view(),
                                  style_.colour);
    }
    out_.put(lines);
  } else {
    out_.put(shown_name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
             severity_name + ": " + std::string(text) +
             (code != nullptr ? std::string(" [") + code + "]" : std::string()) + "\n");
  }
}

void TableReport::summary(std::uint64_t bytes, std::uint64_t warnings, std::uint64_t notes) {
  // Comes before the quiet return below, so findings dropped by the cap are mentioned whether or
  // not a summary follows.
  if (left_out_ > 0) {
    if (style_.json) {
      out_.put("{\"type\":\"more\"," + json_name("table", table_) +
               ",\"findings\":" + std::to_string(left_out_) + "}\n");
    } else {
      out_.put(shown_name_ + ": " + count_of(left_out_, "more finding", "more findings") +
               " not shown (--all shows every one)\n");
    }
  }
  if (style_.quiet && warnings == 0) return;
  if (style_.json) {
    out_.put("{\"type\":\"summary\"," + json_name("table", table_) +
             ",\"bytes\":" + std::to_string(bytes) + ",\"warnings\":" + std::to_string(warnings) +
             ",\"notes\":" + std::to_string(notes) + "}\n");
  } else {
    out_.put(shown_name_ + ": " + count_of(bytes, "byte", "bytes") + ", " +
             count_of(warnings, "warning", "warnings") + ", " + count_of(notes, "note", "notes") +
             "\n");
  }
}

// A name that is not valid UTF-8 gets its exact bytes in a second field here too, such as
// "output_base64" for the role "output".
void put_error_record(ReportStream& out, const char* role, const std::string& name,
                      const std::string& reason) {
  out.put("{\"type\":\"error\"," + json_name(role, name) + ",\"reason\":" + json_string(reason) +
          "}\n");
}

}  // namespace hextab
