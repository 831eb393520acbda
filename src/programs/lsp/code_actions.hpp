// The code actions (textDocument/codeAction): the fixes that hextab-check
// makes, offered in the editor.
//
// A `quickfix` for each finding in the asked range that has a fix, as the
// JSON report shows it with the finding (fixes_of): titled with its code
// and what it changes, preferred, naming its diagnostic, its edit that fix
// in the agreed encoding. The findings are the document's check's (the
// diagnostics' CheckpointedCheck, check_text's by construction) on the
// lines of the asked range, never the diagnostics the client sends back
// (whose ranges some clients give in other units), and only those lines'
// fixes are made.
//
// `source.fixAll.hextab` (or `source.fixAll`, when the client asks for that
// kind alone): edits that make the document exactly the bytes that
// `hextab-check --fix` writes for its text, one edit for each line that
// changes, cut to the bytes that do.
//
// Fixes whose bytes are beyond doubt are the only ones made; a fix marked
// unsafe (a comment's or an address's deletion) is a quick fix of its own,
// never preferred, and in fixAll only with unsafe-fixes set, as --fix makes
// it only with --unsafe-fixes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/document_settings.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/finding_place.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/finding_fix.hpp"

namespace hextab::lsp {

class Server;

// The edits (TextEdit objects, in the order of the text) that make `text`
// what `hextab-check --fix` makes of it.
Json fix_all_edits(const DocumentText& text, PositionEncoding encoding, const FixOptions& options);

// The quick fix of `finding` of `text`, about bytes `place`, by `fix`,
// which replaces bytes `span`.
Json quick_fix_action(const std::string& uri, const TextFinding& finding, ByteRange place,
                      ByteRange span, const LineFix& fix, const DocumentText& text,
                      PositionEncoding encoding);

class CodeActions {
 public:
  using SettingsOf = std::function<DocumentSettings(const std::string& uri)>;
  CodeActions(Server& server, const DocumentStore& documents, Diagnostics& diagnostics,
              SettingsOf settings);

  // The handler of `textDocument/codeAction` and the capability that offers
  // it.
  void serve();
  Json actions(const IncomingMessage& message);
  // The document at `uri` changed or closed: what is known of it goes.
  void changed(const std::string& uri);

  // Lines (from 1, at line feeds) that get no quick fix, and documents that
  // get no fix of all: where the editor's text is not the file's bytes.
  using LeftAlone = std::function<bool(const std::string& uri, std::uint64_t line)>;
  using WholeLeftAlone = std::function<bool(const std::string& uri)>;
  void leave_alone(LeftAlone lines, WholeLeftAlone documents) {
    left_alone_ = std::move(lines);
    whole_left_alone_ = std::move(documents);
  }

 private:
  // The fix of all of one document as it is, kept while the cursor moves
  // over it, as editors ask at each move: for the fix options it was made
  // with, since a change of settings (unsafe-fixes, say) comes with no edit.
  struct Known {
    std::string uri;
    FixOptions options;
    std::optional<Json> fix_all;
  };
  Known& known(const std::string& uri, const FixOptions& options);

  Server& server_;
  const DocumentStore& documents_;
  Diagnostics& diagnostics_;
  SettingsOf settings_;
  std::optional<Known> known_;
  LeftAlone left_alone_ = [](const std::string&, std::uint64_t) { return false; };
  WholeLeftAlone whole_left_alone_ = [](const std::string&) { return false; };
};

}  // namespace hextab::lsp
