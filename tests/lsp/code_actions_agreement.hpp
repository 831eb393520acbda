// The quick fixes that the server offers for a range against those made
// the slow way, as they were made from the whole text: check_text over a
// copy of it, the fix of every finding (fixes_of), each finding's bytes
// found from the text's start, and of these the fixes of the findings whose
// bytes the range touches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lsp_test_support.hpp"
#include "programs/lsp/code_actions.hpp"
#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/server.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/text_fixes.hpp"

namespace hextab::lsp::testing {

// What the slow way makes once of a text: each finding that has a fix,
// with the bytes it is about and those its fix replaces.
struct SlowFix {
  TextFinding finding;
  ByteRange place;
  ByteRange span;
  LineFix fix;
};
inline std::vector<SlowFix> slow_fixes(const std::string& text, const FixOptions& options) {
  const TextCheck checked =
      check_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const std::vector<FindingFix> fixes = fixes_of(checked, options);
  CheckedLines lines(text);
  std::vector<SlowFix> made;
  for (std::size_t i = 0; i < checked.findings.size(); ++i) {
    if (!fixes[i].fix) continue;
    const TextFinding& finding = checked.findings[i];
    const ByteRange place = lines.range_of(finding);
    const ByteRange span = lines.span_of(finding.line, fixes[i].fix->column, fixes[i].fix->length);
    made.push_back({finding, place, span, *fixes[i].fix});
  }
  return made;
}

inline Json slow_actions(const std::string& uri, const std::vector<SlowFix>& fixes,
                         const DocumentText& text, ByteRange asked, PositionEncoding encoding) {
  Json actions = Json::array();
  for (const SlowFix& one : fixes) {
    if (one.place.begin > std::max(asked.begin, asked.end) ||
        one.place.end < std::min(asked.begin, asked.end)) {
      continue;
    }
    actions.push_back(
        quick_fix_action(uri, one.finding, one.place, one.span, one.fix, text, encoding));
  }
  return actions;
}

// A server's documents, diagnostics and code actions, with the fix options
// given, in UTF-16 positions (the server's default).
class ActionsServer {
 public:
  explicit ActionsServer(const FixOptions& options)
      : server_(sink_, "hextab-lsp", "1.0.0", [](std::string_view) {}),
        diagnostics_(server_, documents_),
        actions_(server_, documents_, diagnostics_, [options](const std::string&) {
          DocumentSettings settings;
          settings.fixes = options;
          return settings;
        }) {
    diagnostics_.serve();
    actions_.serve();
    documents_.serve(server_, [&](const std::string& changed_uri, const Document* document) {
      actions_.changed(changed_uri);
      diagnostics_.changed(changed_uri, document);
    });
  }
  void open(const std::string& text) {
    IncomingMessage open;
    open.json = {
        {"params", {{"textDocument", {{"uri", uri}, {"version", ++version_}, {"text", text}}}}}};
    documents_.open(open);
  }
  // Replaces bytes [begin, end) of the text, as positions of its text now.
  void edit(std::size_t begin, std::size_t end, const std::string& inserted) {
    const DocumentText& text = document();
    IncomingMessage change;
    change.json = {
        {"params",
         {{"textDocument", {{"uri", uri}, {"version", ++version_}}},
          {"contentChanges",
           {{{"range",
              {{"start", position_json(text.position_of(begin, PositionEncoding::utf16))},
               {"end", position_json(text.position_of(end, PositionEncoding::utf16))}}},
             {"text", inserted}}}}}}};
    documents_.change(change, PositionEncoding::utf16);
  }
  const DocumentText& document() const { return documents_.find(uri)->text; }
  // The quick fixes for bytes [begin, end] of the text.
  Json quick_fixes(ByteRange asked) {
    IncomingMessage request;
    const DocumentText& text = document();
    request.json = {
        {"params",
         {{"textDocument", {{"uri", uri}}},
          {"range",
           {{"start", position_json(text.position_of(asked.begin, PositionEncoding::utf16))},
            {"end", position_json(text.position_of(asked.end, PositionEncoding::utf16))}}},
          {"context", {{"diagnostics", Json::array()}, {"only", {"quickfix"}}}}}}};
    return actions_.actions(request);
  }

  const std::string uri = "file:///t.hex";

 private:
  RecordingSink sink_;
  Server server_;
  DocumentStore documents_;
  Diagnostics diagnostics_;
  CodeActions actions_;
  int version_ = 0;
};

// The server's quick fixes for ranges all over the text against the slow
// way's: at each line's start and end, a word inside it, and across lines,
// of every `stride`-th line, and the whole text when that is every line.
// Returns how many actions were compared.
inline std::size_t expect_quick_fixes_agree(ActionsServer& server, const FixOptions& options,
                                            std::size_t stride = 1) {
  const DocumentText& text = server.document();
  const std::string whole = text.to_string();
  const std::vector<SlowFix> fixes = slow_fixes(whole, options);
  std::vector<ByteRange> ranges = {{whole.size(), whole.size()}};
  if (stride == 1) ranges.push_back({0, whole.size()});  // every fix
  for (std::size_t line = 0; line < text.line_count(); line += stride) {
    const DocumentText::Line at = text.line(line);
    ranges.push_back({at.begin, at.begin});
    ranges.push_back({at.content_end, at.content_end});
    ranges.push_back({at.begin + (at.content_end - at.begin) / 2,
                      at.begin + (at.content_end - at.begin) / 2 + 1});
    const DocumentText::Line later = text.line(std::min(line + 3, text.line_count() - 1));
    ranges.push_back({later.content_end, at.begin});  // backwards, over lines
  }
  // Where one block ends and the next begins, where the check's stretches meet.
  for (std::size_t block = 1; block < text.block_count(); ++block) {
    const std::size_t begin = text.block_begin(block);
    ranges.push_back({begin - 1, begin - 1});
    ranges.push_back({begin, begin});
  }
  std::size_t compared = 0;
  // A position names no byte inside a character: the server's offsets.
  const auto standing = [&](std::size_t offset) {
    return text.offset_of(text.position_of(offset, PositionEncoding::utf16),
                          PositionEncoding::utf16);
  };
  for (const ByteRange asked : ranges) {
    const Json got = server.quick_fixes(asked);
    const Json expected =
        slow_actions(server.uri, fixes, text, {standing(asked.begin), standing(asked.end)},
                     PositionEncoding::utf16);
    compared += expected.size();
    if (got != expected) {
      ADD_FAILURE() << "range " << asked.begin << ".." << asked.end << "\ngot " << got.dump()
                    << "\nexpected " << expected.dump();
      return compared;
    }
  }
  return compared;
}

}  // namespace hextab::lsp::testing
