#include "programs/lsp/diagnostics.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "programs/lsp/finding_place.hpp"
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

}  // namespace

Json diagnostic_of(const TextFinding& finding, ByteRange range, const DocumentText& text,
                   PositionEncoding encoding) {
  return {{"range", range_json(text, range, encoding)},
          {"severity", severity_number(finding.severity)},
          {"code", finding.code},
          {"source", "hextab"},
          {"message", finding.message}};
}

Json diagnostics_of(const DocumentText& text, PositionEncoding encoding, std::uint64_t* bytes) {
  const std::string whole = text.to_string();
  const TextCheck checked =
      check_text(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
  if (bytes != nullptr) *bytes = checked.result.bytes;
  CheckedLines lines(whole);
  Json items = Json::array();
  for (const TextFinding& finding : checked.findings) {
    items.push_back(diagnostic_of(finding, lines.range_of(finding), text, encoding));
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
  std::uint64_t bytes = 0;
  Json items = published_list(diagnostics_of(document.text, server_.encoding(), &bytes), bytes,
                              document.text, server_.encoding(), settings_(uri));
  if (Json first = first_(uri); !first.is_null()) items.insert(items.begin(), std::move(first));
  if (checked.result == 0 || items != checked.items) {
    checked.items = std::move(items);
    checked.result = ++last_result_;
  }
  checked.current = true;
  return checked;
}

void Diagnostics::settle_with(SettingsOf settings) {
  settings_ = std::move(settings);
}

void Diagnostics::settings_changed() {
  for (auto& [uri, checked] : checked_) checked.current = false;
  if (client_pulls()) {
    const Json::json_pointer where("/workspace/diagnostics/refreshSupport");
    const Json& capabilities = server_.client_capabilities();
    if (capabilities.contains(where) && capabilities.at(where) == true) {
      server_.send_request("workspace/diagnostic/refresh", nullptr,
                           [](const Json*, const Json*) {});
    }
    return;
  }
  documents_.for_each(
      [this](const std::string& uri, const Document& document) { publish(uri, document); });
}

void Diagnostics::publish(const std::string& uri, const Document& document) {
  const Checked& checked = check(uri, document);
  server_.send_notification(
      "textDocument/publishDiagnostics",
      {{"uri", uri}, {"version", document.version}, {"diagnostics", checked.items}});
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
  publish(uri, *document);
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
