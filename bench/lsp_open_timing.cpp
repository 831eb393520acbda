// The language server's didOpen of a large table, side by side in
// alternating rounds: the general JSON parser alone on the message, and the
// server's fast path with the document built (its text decoded where it
// lies, its blocks and lines indexed); then one-character edits in the
// middle of that document. Prints the medians and the memory the open
// document takes beyond its message.
//   hextab_lsp_open_timing [MEGABYTES [ROUNDS]]   (192 and 7 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lsp_timing.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/server.hpp"

namespace {

using namespace hextab::lsp;
using namespace hextab::lsp::bench;

// A table of `bytes` bytes: lines of 16 pairs, CR LF after every eighth.
std::string table_of(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t line = 0; text.size() < bytes; ++line) {
    for (int pair = 0; pair < 16; ++pair) {
      const auto value = static_cast<unsigned>((line * 16 + static_cast<std::size_t>(pair)) * 37);
      text += "0123456789ABCDEF"[(value >> 4) & 15];
      text += "0123456789ABCDEF"[value & 15];
      text += pair == 15 ? "" : " ";
    }
    text += line % 8 == 7 ? "\r\n" : "\n";
  }
  return text;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

MessageBody body_of(const std::string& message) {
  MessageBody body{std::shared_ptr<char[]>(new char[message.size()]), message.size()};
  std::memcpy(body.bytes.get(), message.data(), message.size());
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 192;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string text = table_of(megabytes << 20);
  const std::string message = did_open_message(text);
  std::printf("didOpen of a table of %zu bytes (a message of %zu bytes), %d rounds\n", text.size(),
              message.size(), rounds);

  std::vector<double> parser, fast_path;
  std::size_t kept = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      const auto start = Clock::now();
      const Json json = Json::parse(message);
      parser.push_back(milliseconds_since(start));
      kept += json["params"]["textDocument"]["text"].get_ref<const std::string&>().size();
    }
    MessageBody body = body_of(message);
    const std::size_t before = resident_bytes();
    const auto start = Clock::now();
    std::string why;
    const auto read = read_message(std::move(body), why);
    DocumentStore store;
    store.open(*read);
    fast_path.push_back(milliseconds_since(start));
    const Document& document = *store.find("file:///large.hex");
    if (document.text.size() != text.size()) return 1;
    if (round == 0) {
      std::printf("  the open document beyond its message: %.1f MB (%zu lines)\n",
                  static_cast<double>(resident_bytes() - before) / 1e6, document.text.line_count());
    }
  }
  std::printf("  general parser alone: median %.1f ms\n", median(parser));
  std::printf("  fast path and document: median %.1f ms\n", median(fast_path));

  DocumentText document(text);
  std::vector<double> edits;
  for (int edit = 0; edit < 200; ++edit) {
    const auto line =
        static_cast<std::uint32_t>(document.line_count() / 2 + static_cast<std::size_t>(edit));
    const auto start = Clock::now();
    const std::size_t at = document.offset_of({line, 3}, PositionEncoding::utf16);
    const bool deletes = edit % 2 != 0;
    document.replace(at, at + (deletes ? 1 : 0), deletes ? "" : "7");
    edits.push_back(milliseconds_since(start) * 1000);
  }
  std::printf("  a one-character edit in the middle: median %.1f us\n", median(edits));
  return kept == 0;
}
