// The diagnostics a document is given, from all its findings' as its
// settings choose them: the codes they select and do not ignore, as
// hextab-check chooses them; after them, when expect-bytes names another
// count than the table gives, its warning, as hextab-check reports it; and
// of all these at most max-diagnostics, then one Information diagnostic, at
// the last one shown (at the text's start when none is), saying how many
// more there are. The counts stay exact, as clang's -ferror-limit keeps
// them.
//
// Only the diagnostics shown are made: a table whose every word has a
// finding has hundreds of thousands, and the JSON of each would cost far
// more than its check.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "programs/lsp/document_settings.hpp"
#include "programs/lsp/document_text.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

// Whether the settings choose a code, asked once for each code: the
// findings' codes are the checker's own strings, so a few of them stand
// for all the findings of a text.
class ChosenCodes {
 public:
  explicit ChosenCodes(const DocumentSettings& settings) : settings_(settings) {}
  bool operator()(const char* code) {
    for (const auto& [known, chosen] : known_) {
      if (known == code) return chosen;
    }
    const bool chosen = settings_.chosen(code);
    known_.emplace_back(code, chosen);
    return chosen;
  }

 private:
  const DocumentSettings& settings_;
  std::vector<std::pair<const char*, bool>> known_;
};

// `shown`: the diagnostics of the first findings that the settings choose,
// in order, max-diagnostics of them or all when fewer; `chosen`: how many
// the settings choose in all; `bytes`: what hextab writes for `text`.
Json published_list(Json shown, std::uint64_t chosen, std::uint64_t bytes, const DocumentText& text,
                    PositionEncoding encoding, const DocumentSettings& settings);

}  // namespace hextab::lsp
