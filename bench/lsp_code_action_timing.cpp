// The language server's quick fixes on a table file, in process (server
// time, no pipe): after a didChange of one character in the middle of the
// table (typed, then deleted), the first textDocument/codeAction for the
// quick fixes of a line of the middle, as an editor asks when the cursor
// rests, and one at the next line after it; then, after another change, a
// request of every kind, fixAll too, which is the whole text's --fix.
// Prints the medians and how many actions they gave.
//   hextab_lsp_code_action_timing TABLE [ROUNDS]   (15 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lsp_timing.hpp"
#include "programs/lsp/code_actions.hpp"
#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/server.hpp"

namespace {

using namespace hextab::lsp;
using namespace hextab::lsp::bench;

class CountingSink final : public MessageSink {
 public:
  void send(const Json& message) override { written += message_text(message).size(); }
  std::size_t written = 0;
};

IncomingMessage message_of(Json params) {
  IncomingMessage message;
  message.json = {{"jsonrpc", "2.0"}, {"params", std::move(params)}};
  return message;
}

Json code_action(std::uint32_t line, bool quick_fixes_only) {
  Json context = {{"diagnostics", Json::array()}};
  if (quick_fixes_only) context["only"] = {"quickfix"};
  return {{"textDocument", {{"uri", "file:///large.hex"}}},
          {"range",
           {{"start", {{"line", line}, {"character", 0}}},
            {"end", {{"line", line}, {"character", 8}}}}},
          {"context", context}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hextab_lsp_code_action_timing TABLE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  CountingSink sink;
  Server server(sink, "hextab-lsp", "bench", [](std::string_view) {});
  DocumentStore documents;
  Diagnostics diagnostics(server, documents);
  CodeActions actions(server, documents, diagnostics,
                      [](const std::string&) { return DocumentSettings(); });
  diagnostics.serve();
  actions.serve();
  documents.serve(server, [&](const std::string& uri, const Document* document) {
    actions.changed(uri);
    diagnostics.changed(uri, document);
  });
  documents.open(message_of({{"textDocument",
                              {{"uri", "file:///large.hex"},
                               {"languageId", "hextab"},
                               {"version", 1},
                               {"text", text}}}}));
  const auto middle =
      static_cast<std::uint32_t>(documents.find("file:///large.hex")->text.line_count() / 2);
  std::printf("%s: %zu bytes, %d rounds\n", argv[1], text.size(), rounds);
  std::vector<double> first, next, every_kind;
  std::size_t offered = 0;
  for (int round = 0; round < 4 * rounds; ++round) {
    const bool deletes = round % 2 != 0;
    documents.change(
        message_of({{"textDocument", {{"uri", "file:///large.hex"}, {"version", round + 2}}},
                    {"contentChanges",
                     {{{"range",
                        {{"start", {{"line", middle}, {"character", 3}}},
                         {"end", {{"line", middle}, {"character", deletes ? 4 : 3}}}}},
                       {"text", deletes ? "" : "7"}}}}}),
        server.encoding());
    auto start = Clock::now();
    if (round % 4 >= 2) {
      offered += actions.actions(message_of(code_action(middle + 2, false))).size();
      every_kind.push_back(milliseconds_since(start));
      continue;
    }
    offered += actions.actions(message_of(code_action(middle + 2, true))).size();
    first.push_back(milliseconds_since(start));
    start = Clock::now();
    offered += actions.actions(message_of(code_action(middle + 3, true))).size();
    next.push_back(milliseconds_since(start));
  }
  std::printf("  first quick fixes after a change: median %.3f ms\n", median(first));
  std::printf("  the next, at the line after: median %.3f ms\n", median(next));
  std::printf("  first request of every kind (fixAll too) after a change: median %.3f ms\n",
              median(every_kind));
  std::printf("  (%zu actions in all, %zu bytes of messages)\n", offered, sink.written);
  return offered == static_cast<std::size_t>(-1);
}
