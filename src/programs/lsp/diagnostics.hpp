// The findings of the open documents as the editor's diagnostics: each
// document's text, the editor's and not the file's, checked whenever it
// opens or changes, its findings check_text's on the whole text. A diagnostic is a finding's code,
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
// Each document's check is a CheckpointedCheck over the blocks of its text:
// a change walks the blocks it made and little more, and the text is read
// where it lies, never copied whole. The list a document is given is
// its settings' (published_list): the codes they choose, the expect-bytes
// warning, at most max-diagnostics of them; only those shown are made into
// JSON, and only when what they are made of (the findings shown, their
// ranges, the counts) is not what it was after the check before.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "programs/lsp/diagnostic_list.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/finding_place.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"
#include "table/check/checkpointed_check.hpp"

namespace hextab::lsp {

class Server;

// The diagnostics of `text`: a JSON array, in the order of the text, every
// finding's; `bytes`, when given, receives the bytes hextab writes for it.
Json diagnostics_of(const DocumentText& text, PositionEncoding encoding,
                    std::uint64_t* bytes = nullptr);
// The same from `check`, made of `parts` (the blocks of `text`).
Json diagnostics_of(const DocumentText& text, const CheckpointedCheck& check,
                    std::span<const TextPart> parts, PositionEncoding encoding);
// The diagnostic of one finding of `text`, about the bytes of `range`.
Json diagnostic_of(const TextFinding& finding, ByteRange range, const DocumentText& text,
                   PositionEncoding encoding);

class Diagnostics {
 public:
  using SettingsOf = std::function<DocumentSettings(const std::string& uri)>;
  Diagnostics(Server& server, const DocumentStore& documents);

  // Where each document's settings come from (else the defaults).
  void settle_with(SettingsOf settings);
  // A diagnostic that goes before a document's findings, when it gives one
  // (not null): the server's own, not the checker's.
  using FirstOf = std::function<Json(const std::string& uri)>;
  void put_first(FirstOf first) { first_ = std::move(first); }
  // The settings may have changed: every document is checked again, and
  // sent again to a client that does not pull (one that does is asked to
  // pull again, when it can be).
  void settings_changed();

  // The handler of `textDocument/diagnostic` and the capability that offers
  // it.
  void serve();
  // What the store's Changed is told: `document` opened or changed, or
  // closed (nullptr).
  void changed(const std::string& uri, const Document* document);

  Json pull(const IncomingMessage& message);

  // The findings of the open document at `uri` on the lines (as the
  // checker counts them, at line feeds) that bytes `begin` to `end` of its
  // text touch, from its check brought up to date, in the order of the
  // text: each with the bytes it is about, and where its line begins (the
  // first line's after a UTF-8 byte order mark).
  using NearFinding =
      std::function<void(const TextFinding& finding, ByteRange range, std::size_t line_begin)>;
  void for_each_finding_near(const std::string& uri, const Document& document, std::size_t begin,
                             std::size_t end, const NearFinding& visit);

  // What a document's published list is made of, short of its JSON.
  struct Shown {
    const char* code = "";
    Severity severity = Severity::warning;
    std::string message;
    Position start;
    Position end;
    bool operator==(const Shown&) const = default;
  };
  struct Published {
    std::vector<Shown> shown;  // the first findings chosen, max-diagnostics at most
    std::uint64_t chosen = 0;  // how many findings the settings choose
    std::uint64_t bytes = 0;
    std::size_t max_diagnostics = 0;
    std::optional<std::uint64_t> expect_bytes;
    bool expect_bytes_chosen = false;
    bool byte_order_mark = false;  // where the expect-bytes warning begins
    Json first;                    // the server's own diagnostic, when it gives one
    bool operator==(const Published&) const = default;
  };
  // What `check`, made of `parts` (the blocks of `text`), publishes.
  static Published published_of(const DocumentText& text, const CheckpointedCheck& check,
                                std::span<const TextPart> parts, PositionEncoding encoding,
                                const DocumentSettings& settings);

 private:
  struct Checked {
    bool current = false;  // whether `items` are the text's as it is now
    CheckpointedCheck check;
    std::optional<Published> made;  // what `items` were made of
    Json items = Json::array();
    std::uint64_t result = 0;  // the resultId, while the items stay the same
  };

  bool client_pulls() const;
  // The entry of `uri` brought up to date with its text.
  Checked& check(const std::string& uri, const Document& document);
  void publish(const std::string& uri, const Document& document);

  Server& server_;
  const DocumentStore& documents_;
  std::map<std::string, Checked, std::less<>> checked_;
  std::uint64_t last_result_ = 0;
  FirstOf first_ = [](const std::string&) { return Json(); };
  SettingsOf settings_ = [](const std::string&) { return DocumentSettings(); };
};

}  // namespace hextab::lsp
