/*
 * Keeps the text of each open document in step with the editor. Notifications registered with the
 * server open, edit and close entries keyed by URI, and after each the one listener is told, with
 * the document or with null once it is closed. Edits turn the protocol's line and character
 * positions into byte offsets, using the encoding the server holds at that moment. A malformed
 * message is answered by throwing.
 */
#include "programs/lsp/documents.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "programs/lsp/server.hpp"

namespace hextab::lsp {

namespace {

// With an owner the bytes are viewed in place and the owner is kept with them; without one they
// are copied.
DocumentText text_of(const SharedText& shared) {
  if (shared.owner) return DocumentText(shared.owner, shared.bytes);
  return DocumentText(std::string(shared.bytes));
}

// Brings -1 up to 0 and 4294967296 down to 4294967295, so that the narrowing cast does not wrap;
// 2.5 throws.
std::uint32_t clamped(const Json& number) {
  if (!number.is_number_unsigned() && !number.is_number_integer()) {
    throw std::invalid_argument("a position's line and character are numbers");
  }
  if (number.is_number_integer() && number.get<std::int64_t>() < 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      number.get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

Position position_from_json(const Json& json) {
  return {clamped(json.at("line")), clamped(json.at("character"))};
}

const Document* DocumentStore::find(std::string_view uri) const {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

void DocumentStore::serve(Server& server, Changed changed) {
  changed_ = std::move(changed);
  // In the protocol, 2 asks for incremental changes: the client may send ranges, not just whole
  // texts.
  server.capabilities()["textDocumentSync"] = {{"openClose", true}, {"change", 2}};
  server.on_notification("textDocument/didOpen",
                         [this](const IncomingMessage& message) { open(message); });
  server.on_notification("textDocument/didChange", [this, &server](const IncomingMessage& message) {
    change(message, server.encoding());
  });
  server.on_notification("textDocument/didClose",
                         [this](const IncomingMessage& message) { close(message); });
}

void DocumentStore::open(const IncomingMessage& message) {
  const Json& item = message.json.at("params").at("textDocument");
  const std::optional<SharedText> text = message.text_at("/params/textDocument/text");
  if (!text) throw std::invalid_argument("didOpen without a text");
  const std::string uri = item.at("uri").get<std::string>();
  // Built in full before the map is touched, so a missing URI or text stores nothing. A URI that
  // is already open gets its document replaced.
  Document document{item.value("version", std::int64_t{0}), item.value("languageId", ""),
                    text_of(*text)};
  auto& stored = documents_[uri] = std::move(document);
  if (changed_) changed_(uri, &stored);
}

void DocumentStore::change(const IncomingMessage& message, PositionEncoding encoding) {
  const Json& params = message.json.at("params");
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw std::invalid_argument("didChange of " + uri + ", not open");
  Document& document = found->second;
  const Json& changes = params.at("contentChanges");
  // Order matters: each range counts in the text that the changes before it left.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const std::string pointer = "/params/contentChanges/" + std::to_string(i) + "/text";
    const std::optional<SharedText> text = message.text_at(pointer);
    if (!text) throw std::invalid_argument("a change without a text");
    const Json& change = changes.at(i);
    // A change without a range carries the whole new text.
    if (!change.contains("range")) {
      document.text = text_of(*text);
      continue;
    }
    const Json& range = change.at("range");
    const std::size_t begin =
        document.text.offset_of(position_from_json(range.at("start")), encoding);
    const std::size_t end = document.text.offset_of(position_from_json(range.at("end")), encoding);
    // `replace` needs begin at most end, so a reversed range is turned round. It copies the bytes,
    // so the message need not outlive the edit.
    document.text.replace(std::min(begin, end), std::max(begin, end), text->bytes);
  }
  document.version = params.at("textDocument").value("version", document.version);
  if (changed_) changed_(uri, &document);
}

void DocumentStore::close(const IncomingMessage& message) {
  const std::string uri = message.json.at("params").at("textDocument").at("uri").get<std::string>();
  // Closing a URI that is not open tells the listener nothing.
  if (documents_.erase(uri) != 0 && changed_) changed_(uri, nullptr);
}

}  // namespace hextab::lsp
