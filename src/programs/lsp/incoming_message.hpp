// A message's body read as JSON, with a fast path for the texts of
// documents. A didOpen of a table of 192 MB is one JSON string of that
// size; a general JSON parser reads it a character at a time into a string
// of its own, and takes over a second. Here a walk over the body checks its
// grammar as the parser would, and the strings at the two places where a
// document's text comes (params.textDocument.text of a didOpen, and
// params.contentChanges[i].text of a didChange) are decoded where they lie,
// in the body's own memory, a run of plain bytes at a time. The rest of
// the body, those strings left empty, goes to the parser: a few hundred
// bytes. The text is then held once, in the body, which the document keeps.
//
// The walk accepts exactly what the parser accepts (a fuzz target compares
// them): RFC 8259 JSON in UTF-8, a byte order mark before it allowed, and
// after it anything from a NUL byte on, which the parser takes for the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "programs/lsp/framing.hpp"

namespace hextab::lsp {

using Json = nlohmann::json;

// Bytes in memory that `owner` keeps; no owner: memory that the one who
// handed them out keeps for as long as itself.
struct SharedText {
  std::shared_ptr<const void> owner;
  std::string_view bytes;
};

struct IncomingMessage {
  Json json;  // the texts taken out below are empty strings here
  struct TakenText {
    std::string pointer;  // as a JSON pointer: "/params/textDocument/text"
    SharedText text;
  };
  std::vector<TakenText> taken;

  // The string at `pointer`: a text taken out, or one that the JSON holds;
  // nothing when there is no string there.
  std::optional<SharedText> text_at(const std::string& pointer) const;
};

// The message in `body`; nothing, with why, when it is not JSON.
std::optional<IncomingMessage> read_message(MessageBody body, std::string& why);

// The same by the general parser alone: what the fast path must agree with.
std::optional<IncomingMessage> read_message_slowly(std::string_view body, std::string& why);

}  // namespace hextab::lsp
