/*
 * Finds report formats and words the texts that they share. One array ties each format's name,
 * enum value and factory together, and both lookups scan it, so a new row serves the parsing of a
 * name and the making of a writer alike. The summary texts turn a table's counts into phrases.
 */
#include "programs/report/report_writer.hpp"

#include <algorithm>

#include "table/count_of.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// Every format, by the name --format gives it.
struct NamedFormat {
  std::string_view name;
  ReportFormat format;
  std::unique_ptr<ReportWriter> (*make)(const std::string& version);
};
constexpr NamedFormat formats[] = {
    {"text", ReportFormat::text, make_text_writer},
    {"json", ReportFormat::json, make_json_writer},
    {"github", ReportFormat::github, make_github_writer},
    {"sarif", ReportFormat::sarif, make_sarif_writer},
};

}  // namespace

std::optional<ReportFormat> report_format_named(std::string_view name) {
  for (const NamedFormat& named : formats) {
    if (named.name == name) return named.format;
  }
  return std::nullopt;
}

// A format without a row in the array gives a null pointer.
std::unique_ptr<ReportWriter> make_report_writer(ReportFormat format, const std::string& version) {
  for (const NamedFormat& named : formats) {
    if (named.format == format) return named.make(version);
  }
  return nullptr;
}

// With only the space as separator, column 4 of "41 4243" starts at index 3 and counts 4 bytes. A
// column past the end gives 0, and so does column 0, as the unsigned subtraction wraps to a value
// beyond any size.
std::uint64_t word_length(std::string_view line, std::uint64_t column) {
  std::uint64_t length = 0;
  for (std::uint64_t at = column - 1; at < line.size(); ++at, ++length) {
    if (is_separator(static_cast<std::uint8_t>(line[static_cast<std::size_t>(at)]))) break;
  }
  return length;
}

std::string ShownFinding::text_with_no_fix() const {
  std::string said(text);
  if (!no_fix.empty()) said.append(" (no fix: ").append(no_fix).append(")");
  return said;
}

std::string TableSummary::left_out_text() const {
  return count_of(left_out, "more finding", "more findings") + " not shown (--all shows every one)";
}

std::string TableSummary::counts_text() const {
  return count_of(bytes, "byte", "bytes") + ", " + count_of(warnings, "warning", "warnings") +
         ", " + count_of(notes, "note", "notes") + fixable_text();
}

std::string TableSummary::fixable_text() const {
  // The qualified name is needed: plain fixable_text would find this member, which takes no
  // arguments, and hide the free function.
  return hextab::fixable_text(fixable, unsafe_fixable);
}

}  // namespace hextab
