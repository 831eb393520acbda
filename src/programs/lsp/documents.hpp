// The open documents, by URI, as the editor's messages leave them:
// didOpen, didChange (whole texts and ranges, in the agreed position
// encoding) and didClose. The text checked is the editor's, not the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "programs/lsp/document_text.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

class Server;

struct Document {
  std::int64_t version = 0;
  std::string language;
  DocumentText text;
};

class DocumentStore {
 public:
  // What changed: a document opened or edited (its URI), or closed.
  using Changed = std::function<void(const std::string& uri, const Document* document)>;

  const Document* find(std::string_view uri) const;
  std::size_t size() const { return documents_.size(); }
  // Calls `visit(uri, document)` for each open document, in the order of
  // their URIs.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [uri, document] : documents_) visit(uri, document);
  }

  // The handlers of the three notifications on `server`, and the text
  // synchronisation it offers (open and close, incremental changes);
  // `changed` is told of each.
  void serve(Server& server, Changed changed);

  // The notifications' work, for their params.
  void open(const IncomingMessage& message);
  void change(const IncomingMessage& message, PositionEncoding encoding);
  void close(const IncomingMessage& message);

 private:
  std::map<std::string, Document, std::less<>> documents_;
  Changed changed_;
};

// A position as a message gives it ({"line": 2, "character": 5}), its
// numbers clamped to what a position holds.
Position position_from_json(const Json& json);

}  // namespace hextab::lsp
