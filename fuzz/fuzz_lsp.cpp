// The language server's message layer on any bytes: framed and read in
// pieces of a size the first byte picks, each body read by the fast path
// and by the general parser, which must agree on whether it is JSON, on the
// message and on each document text in it; then the same bytes served
// whole, with the documents they open and edit, which must end, answer
// each request once, and leave each document's lines as its text has them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "lsp/lsp_test_support.hpp"
#include "programs/lsp/documents.hpp"

namespace {

using namespace hextab::lsp;

void fail(const char* what, const std::string& body) {
  std::fprintf(stderr, "%s: %s\n", what, body.substr(0, 300).c_str());
  std::abort();
}

// The message as the parser gives it, with the taken texts put back.
Json whole(const IncomingMessage& message) {
  Json json = message.json;
  for (const IncomingMessage::TakenText& text : message.taken) {
    const Json::json_pointer where(text.pointer);
    if (json.contains(where) && json.at(where).is_string()) {
      json.at(where) = std::string(text.text.bytes);
    }
  }
  return json;
}

void compare_paths(const MessageBody& body) {
  const std::string copy(body.view());
  std::string why;
  const auto slow = read_message_slowly(copy, why);
  const auto fast = read_message(body, why);
  if (fast.has_value() != slow.has_value()) fail("the fast path and the parser disagree", copy);
  if (!fast) return;
  if (whole(*fast) != slow->json) fail("the fast path reads another message", copy);
  for (const std::string pointer : {"/params/textDocument/text", "/params/contentChanges/0/text",
                                    "/params/contentChanges/1/text"}) {
    const auto fast_text = fast->text_at(pointer);
    const auto slow_text = slow->text_at(pointer);
    if (fast_text.has_value() != slow_text.has_value() ||
        (fast_text && fast_text->bytes != slow_text->bytes)) {
      fail("the fast path reads another text", copy);
    }
  }
}

void serve(const std::string& bytes, std::size_t read_size) {
  hextab::lsp::testing::ScriptedInput input(bytes, {read_size});
  MessageReader reader(input, 1 << 16);
  hextab::lsp::testing::RecordingSink sink;
  Server server(sink, "hextab-lsp", "0", [](std::string_view) {});
  DocumentStore documents;
  std::set<std::string> uris;
  documents.serve(server, [&](const std::string& uri, const Document*) { uris.insert(uri); });
  const int status = server.run(reader);
  if (status != 0 && status != 1) fail("an exit status other than 0 or 1", bytes);
  for (const Json& sent : sink.sent) {
    if (!sent.contains("id") || sent.contains("result") == sent.contains("error")) {
      fail("a message that is no answer", sent.dump());
    }
  }
  for (const std::string& uri : uris) {
    const Document* document = documents.find(uri);
    if (document == nullptr) continue;
    const std::string text = document->text.to_string();
    const auto lines = hextab::lsp::testing::reference_lines(text);
    if (document->text.line_count() != lines.size()) fail("a document's lines", text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const DocumentText::Line line = document->text.line(n);
      if (line.begin != lines[n].begin || line.content_end != lines[n].content_end) {
        fail("a document's line", text);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t read_size = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  hextab::lsp::testing::ScriptedInput input(bytes, {read_size});
  MessageReader reader(input, 1 << 16);
  Frame frame;
  while (reader.next(frame)) {
    if (!frame.malformed) compare_paths(frame.body);
  }
  serve(bytes, read_size);
  return 0;
}
