#include "programs/lsp/diagnostics.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "programs/lsp/server.hpp"
#include "table/check/text_check.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

namespace {

// The protocol's DiagnosticSeverity of a finding: a warning is a Warning,
// a note an Information, as hextab-check's other formats tell them apart.
int severity_number(Severity severity) {
  return severity == Severity::warning ? 2 : 3;
}

Json position_json(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

// Where the lines of a text begin as the checker counts them (from 1, at
// line feeds alone: a lone CR ends a line for the editor, not for the
// table), for findings in the order of the text.
class CheckedLines {
 public:
  explicit CheckedLines(std::string_view text) : text_(text) {}

  // The first byte of line `line` (the first line's after a UTF-8 byte
  // order mark); past the last line, the text's end.
  std::size_t begin_of(std::uint64_t line) {
    if (line < line_) {  // a table-wide finding may come after later ones
      line_ = 1;
      begin_ = 0;
    }
    while (line_ < line) {
      const std::size_t line_feed = text_.find('\n', begin_);
      if (line_feed == std::string_view::npos) return text_.size();
      begin_ = line_feed + 1;
      ++line_;
    }
    if (line_ == 1 && text_.starts_with(utf_8_byte_order_mark)) {
      return utf_8_byte_order_mark.size();
    }
    return begin_;
  }
  // Where line `line` ends: its line feed, or the text's end.
  std::size_t end_of(std::uint64_t line) {
    const std::size_t begin = begin_of(line);
    return std::min(text_.find('\n', begin), text_.size());
  }

 private:
  std::string_view text_;
  std::uint64_t line_ = 1;
  std::size_t begin_ = 0;
};

// A byte of a line from its 1-based column, kept within the line.
std::size_t byte_at(std::size_t begin, std::uint64_t column, std::size_t end) {
  if (column == 0) return begin;
  return static_cast<std::size_t>(std::min<std::uint64_t>(begin + (column - 1), end));
}

}  // namespace

Json diagnostics_of(const DocumentText& text, PositionEncoding encoding) {
  const std::string whole = text.to_string();
  const TextCheck checked =
      check_text(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
  CheckedLines lines(whole);
  Json items = Json::array();
  for (const TextFinding& finding : checked.findings) {
    const std::size_t end_of_line = lines.end_of(finding.line);
    const std::size_t line_begin = lines.begin_of(finding.line);
    const std::size_t begin = byte_at(line_begin, finding.column, end_of_line);
    const std::size_t end = std::max(begin, byte_at(line_begin, finding.end_column, end_of_line));
    items.push_back({{"range",
                      {{"start", position_json(text.position_of(begin, encoding))},
                       {"end", position_json(text.position_of(end, encoding))}}},
                     {"severity", severity_number(finding.severity)},
                     {"code", finding.code},
                     {"source", "hextab"},
                     {"message", finding.message}});
  }
  return items;
}

Diagnostics::Diagnostics(Server& server, const DocumentStore& documents)
    : server_(server), documents_(documents) {}

void Diagnostics::serve() {
  server_.capabilities()["diagnosticProvider"] = {
      {"identifier", "hextab"}, {"interFileDependencies", false}, {"workspaceDiagnostics", false}};
  server_.on_request("textDocument/diagnostic",
                     [this](const IncomingMessage& message) { return pull(message); });
}

bool Diagnostics::client_pulls() const {
  const Json::json_pointer where("/textDocument/diagnostic");
  const Json& capabilities = server_.client_capabilities();
  return capabilities.contains(where) && capabilities.at(where).is_object();
}

Diagnostics::Checked& Diagnostics::check(const std::string& uri, const Document& document) {
  Checked& checked = checked_[uri];
  if (checked.current) return checked;
  Json items = diagnostics_of(document.text, server_.encoding());
  if (checked.result == 0 || items != checked.items) {
    checked.items = std::move(items);
    checked.result = ++last_result_;
  }
  checked.current = true;
  return checked;
}

void Diagnostics::changed(const std::string& uri, const Document* document) {
  if (document == nullptr) {
    checked_.erase(uri);
    if (!client_pulls()) {
      server_.send_notification("textDocument/publishDiagnostics",
                                {{"uri", uri}, {"diagnostics", Json::array()}});
    }
    return;
  }
  const auto found = checked_.find(uri);
  if (found != checked_.end()) found->second.current = false;
  if (client_pulls()) return;  // checked when the client asks
  const Checked& checked = check(uri, *document);
  server_.send_notification(
      "textDocument/publishDiagnostics",
      {{"uri", uri}, {"version", document->version}, {"diagnostics", checked.items}});
}

Json Diagnostics::pull(const IncomingMessage& message) {
  const Json& params = message.json.at("params");
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const Document* document = documents_.find(uri);
  if (document == nullptr) {
    // Not open: nothing is known of it but what it was.
    return {{"kind", "full"}, {"items", Json::array()}};
  }
  const Checked& checked = check(uri, *document);
  const std::string result = std::to_string(checked.result);
  const auto previous = params.find("previousResultId");
  if (previous != params.end() && *previous == result) {
    return {{"kind", "unchanged"}, {"resultId", result}};
  }
  return {{"kind", "full"}, {"resultId", result}, {"items", checked.items}};
}

}  // namespace hextab::lsp
