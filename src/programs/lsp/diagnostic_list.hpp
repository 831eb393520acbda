// The diagnostics a document is given, from all its findings' as its
// settings choose them: the codes they select and do not ignore, as
// hextab-check chooses them; after them, when expect-bytes names another
// count than the table gives, its warning, as hextab-check reports it; and
// of all these at most max-diagnostics, then one Information diagnostic, at
// the last one shown (at the text's start when none is), saying how many
// more there are. The counts stay exact, as clang's -ferror-limit keeps
// them.
#pragma once

#include <cstdint>

#include "programs/lsp/document_settings.hpp"
#include "programs/lsp/document_text.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

// `all`: every finding's diagnostic, as diagnostics_of gives them; `bytes`:
// what hextab writes for `text`.
Json published_list(Json all, std::uint64_t bytes, const DocumentText& text,
                    PositionEncoding encoding, const DocumentSettings& settings);

}  // namespace hextab::lsp
