// What the language server's tests share: input in scripted pieces, a sink
// that keeps what is sent, framed messages, and the protocol's lines worked out the slow way.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/framing.hpp"
#include "programs/lsp/server.hpp"

namespace hextab::lsp::testing {

// Gives `bytes` in reads of the sizes listed (the last size repeated).
class ScriptedInput : public ByteInput {
 public:
  ScriptedInput(std::string bytes, std::vector<std::size_t> sizes)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t size = sizes_[std::min(reads_, sizes_.size() - 1)];
    ++reads_;
    const std::size_t count = std::min({size, capacity, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return count;
  }
  std::size_t reads() const { return reads_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t at_ = 0;
  std::size_t reads_ = 0;
};

class RecordingSink : public MessageSink {
 public:
  void send(const Json& message) override { sent.push_back(message); }
  std::vector<Json> sent;
};

// A request and a notification, framed.
inline std::string request(int id, const std::string& method, const Json& params = Json::object()) {
  return framed(
      message_text({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}));
}
inline std::string notification(const std::string& method, const Json& params = Json::object()) {
  return framed(message_text({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}));
}

// A server with its open documents and their diagnostics, each change of a
// document pushing its diagnostics; what it sends is kept in `sink`.
struct DiagnosingServer {
  DiagnosingServer() {
    diagnostics.serve();
    documents.serve(server, [this](const std::string& uri, const Document* document) {
      diagnostics.changed(uri, document);
    });
  }
  RecordingSink sink;
  Server server{sink, "hextab-lsp", "1.0.0", [](std::string_view) {}};
  DocumentStore documents;
  Diagnostics diagnostics{server, documents};
};

// What a DiagnosingServer sends for `bytes`, read in one piece.
inline std::vector<Json> served(const std::string& bytes) {
  ScriptedInput input(bytes, {bytes.size() + 1});
  MessageReader reader(input);
  DiagnosingServer diagnosing;
  diagnosing.server.run(reader);
  return diagnosing.sink.sent;
}

// Where each line begins and where its content ends, by the protocol's rule
// (LF, CR LF, a lone CR), one byte at a time.
struct ReferenceLine {
  std::size_t begin, content_end, end;
};
inline std::vector<ReferenceLine> reference_lines(std::string_view text) {
  std::vector<ReferenceLine> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    const std::size_t content_end = i;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back({begin, content_end, i + 1});
    begin = i + 1;
  }
  lines.push_back({begin, text.size(), text.size()});
  return lines;
}

}  // namespace hextab::lsp::testing
