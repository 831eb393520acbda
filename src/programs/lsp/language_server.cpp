/*
 * Joins the server's parts: a document's change goes through one callback to the parts that keep
 * something about it, and the diagnostics, code actions and hovers get a document's settings
 * through lambdas that ask for them by uri. Those lambdas capture `this`, so the object must stay
 * where it was built. After `initialize`, settings that arrive or change are handed to `settings_`
 * before `diagnostics_` is told, so that what it asks for then is new.
 */
#include "programs/lsp/language_server.hpp"

#include <utility>

namespace hextab::lsp {

namespace {

constexpr int message_type_error = 1;

// Checks that the pointer exists first, since `at` throws on a missing one. Only the JSON boolean
// true counts: a 1 or an object there gives false.
bool client_can(const Json& capabilities, const char* pointer) {
  const Json::json_pointer where(pointer);
  return capabilities.contains(where) && capabilities.at(where) == true;
}

}  // namespace

// Members are built in the order they are declared: `log_` before `server_`, which is given it,
// and both before `settings_`, whose callback `tell` uses them. `diagnostics_` is built before
// `settings_`, so it gets its source of settings in the body.
LanguageServer::LanguageServer(MessageSink& sink, std::string version, Server::Log log,
                               Surroundings around)
    : log_(std::move(log)),
      server_(sink, "hextab-lsp", std::move(version), log_),
      diagnostics_(server_, documents_),
      settings_(around.files, std::move(around.current_folder), around.windows,
                [this](const std::string& message) { tell(message); }),
      actions_(server_, documents_, diagnostics_,
               [this](const std::string& uri) { return settings_.of(uri); }),
      hovers_(server_, documents_),
      decodings_(around.files, around.windows) {
  diagnostics_.settle_with([this](const std::string& uri) { return settings_.of(uri); });
  diagnostics_.serve();
  actions_.serve();
  hovers_.settle_with([this](const std::string& uri) { return settings_.of(uri).fixes; });
  hovers_.serve();
  diagnostics_.put_first([this](const std::string& uri) {
    const DiskDecoding* decoding = decodings_.of(uri);
    return decoding != nullptr ? decoding_diagnostic(*decoding) : Json();
  });
  actions_.leave_alone([this](const std::string& uri,
                              std::uint64_t line) { return decodings_.changed_line(uri, line); },
                       [this](const std::string& uri) { return decodings_.of(uri) != nullptr; });
  documents_.serve(server_, [this](const std::string& uri, const Document* document) {
    // A null document means it was closed; its decoding is dropped before the others are told, so
    // none of them can still find it.
    if (document == nullptr) decodings_.closed(uri);
    hovers_.changed(uri, document);
    actions_.changed(uri);
    diagnostics_.changed(uri, document);
  });
  // The file's bytes are read beside the text the editor sent before the
  // document's first diagnostics go out, which say how they differ.
  server_.on_notification("textDocument/didOpen", [this](const IncomingMessage& message) {
    const std::optional<SharedText> text = message.text_at("/params/textDocument/text");
    const Json::json_pointer where("/params/textDocument/uri");
    if (text && message.json.contains(where) && message.json.at(where).is_string()) {
      decodings_.opened(message.json.at(where).get<std::string>(), text->bytes);
    }
    documents_.open(message);
  });
  // initialize's answer is the Server's; its options are read here first.
  server_.on_initialize([this](const Json& params) {
    // `value` throws on anything but an object, so other params count as no options.
    settings_.initialize(params.is_object() ? params.value("initializationOptions", Json())
                                            : Json());
  });
  server_.on_notification("initialized", [this](const IncomingMessage&) { initialized(); });
  server_.on_notification("workspace/didChangeConfiguration", [this](const IncomingMessage& m) {
    // The notification's own content is ignored here; the answer to the new request brings the
    // settings.
    if (asks_for_settings_) {
      ask_for_settings();
      return;
    }
    // A client that cannot be asked may send the settings themselves.
    const Json::json_pointer where("/params/settings/hextab");
    settings_.workspace(m.json.contains(where) ? m.json.at(where) : Json());
    diagnostics_.settings_changed();
  });
  server_.on_notification("workspace/didChangeWatchedFiles", [this](const IncomingMessage&) {
    settings_.files_changed();
    diagnostics_.settings_changed();
  });
}

void LanguageServer::initialized() {
  asks_for_settings_ = client_can(server_.client_capabilities(), "/workspace/configuration");
  if (asks_for_settings_) ask_for_settings();
}

void LanguageServer::ask_for_settings() {
  server_.send_request(
      "workspace/configuration", {{"items", Json::array({{{"section", "hextab"}}})}},
      [this](const Json* result, const Json* error) {
        // One item was asked for, so the settings are element 0 of the answer. On an error or an
        // empty array the earlier settings stay and no diagnostics are sent again.
        if (error != nullptr || result == nullptr || !result->is_array() || result->empty()) {
          log_("workspace/configuration was not answered with the settings");
          return;
        }
        settings_.workspace(result->at(0));
        diagnostics_.settings_changed();
      });
}

void LanguageServer::tell(const std::string& message) {
  log_(message);
  server_.send_notification("window/showMessage",
                            {{"type", message_type_error}, {"message", "hextab: " + message}});
}

}  // namespace hextab::lsp
