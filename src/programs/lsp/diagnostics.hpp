// The findings of the open documents as the editor's diagnostics: each
// document's text, the editor's and not the file's, checked whole with
// check_text whenever it opens or changes. A diagnostic is a finding's code,
// severity and message as hextab-check reports them, its range from the
// finding's column to its end column in the agreed position encoding, with
// `source: "hextab"`.
//
// A client that pulls diagnostics (its capabilities name
// textDocument.diagnostic) asks for them with `textDocument/diagnostic` and
// is answered with a resultId, which stays the same while the diagnostics
// do, so that a client that names it is answered "unchanged". Any other
// client is sent `textDocument/publishDiagnostics`, with the document's
// version, after each change, and an empty list when it closes.
//
// Each change checks the whole text again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "programs/lsp/documents.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

class Server;

// The diagnostics of `text`: a JSON array, in the order of the text.
Json diagnostics_of(const DocumentText& text, PositionEncoding encoding);

class Diagnostics {
 public:
  Diagnostics(Server& server, const DocumentStore& documents);

  // The handler of `textDocument/diagnostic` and the capability that offers
  // it.
  void serve();
  // What the store's Changed is told: `document` opened or changed, or
  // closed (nullptr).
  void changed(const std::string& uri, const Document* document);

  Json pull(const IncomingMessage& message);

 private:
  struct Checked {
    bool current = false;  // whether `items` are the text's as it is now
    Json items = Json::array();
    std::uint64_t result = 0;  // the resultId, while the items stay the same
  };

  bool client_pulls() const;
  // The entry of `uri` brought up to date with its text.
  Checked& check(const std::string& uri, const Document& document);

  Server& server_;
  const DocumentStore& documents_;
  std::map<std::string, Checked, std::less<>> checked_;
  std::uint64_t last_result_ = 0;
};

}  // namespace hextab::lsp
