// The language server on a table file, in process (server time: no pipe):
//  - a didChange of one character in the middle of the table, to its
//    publishDiagnostics sent (the message read, the document edited, its
//    blocks checked where the change touched them, the diagnostics made and
//    written out as JSON), side by side in alternating rounds with a check
//    of the whole text as each change made it before (the text copied
//    whole, check_text);
//  - a didOpen of the table, from its message in memory to its first
//    diagnostics sent, with the peak memory it took over the text's size,
//    side by side in alternating rounds with `PROGRAM -q TABLE` run as a
//    process (when --check PROGRAM is given).
// Prints medians.
// With --goal MS, also whether the didChange takes at most MS, the didOpen
// at most 4x the command-line check, and its memory at most 3x the text.
//   hextab_lsp_change_timing TABLE [ROUNDS] [--check PROGRAM] [--goal MS]
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lsp_timing.hpp"
#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/server.hpp"
#include "table/check/text_check.hpp"

extern char** environ;

namespace {

using namespace hextab;
using namespace hextab::lsp;
using namespace hextab::lsp::bench;

MessageBody body_of(const std::string& message) {
  MessageBody body{std::shared_ptr<char[]>(new char[message.size()]), message.size()};
  std::memcpy(body.bytes.get(), message.data(), message.size());
  return body;
}

// Writes each message out as the program does (its JSON text), and counts
// the bytes, so that the work is not optimised away.
class WrittenSink final : public MessageSink {
 public:
  void send(const Json& message) override {
    written += message_text(message).size();
    ++messages;
  }
  std::size_t written = 0;
  std::size_t messages = 0;
};

struct Served {
  WrittenSink sink;
  Server server{sink, "hextab-lsp", "bench", [](std::string_view) {}};
  DocumentStore documents;
  Diagnostics diagnostics{server, documents};
  Served() {
    diagnostics.serve();
    documents.serve(server, [this](const std::string& uri, const Document* document) {
      diagnostics.changed(uri, document);
    });
  }
};

std::string change_message(int version, std::uint32_t line, bool deletes) {
  const Json range = {{"start", {{"line", line}, {"character", 3}}},
                      {"end", {{"line", line}, {"character", deletes ? 4 : 3}}}};
  return message_text(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/didChange"},
       {"params",
        {{"textDocument", {{"uri", "file:///large.hex"}, {"version", version}}},
         {"contentChanges", Json::array({{{"range", range}, {"text", deletes ? "" : "7"}}})}}}});
}

// The peak of resident memory since the last reset_peak().
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) {
      return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
    }
  }
  return 0;
}
std::size_t peak_resident_bytes() {
  return status_bytes("VmHWM:");
}
void reset_peak() {
  malloc_trim(0);  // what is free goes back, so that what the open takes is counted
  std::ofstream("/proc/self/clear_refs") << "5";
}

double run_check(const char* program, const char* table) {
  const auto start = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("-q"), const_cast<char*>(table),
                  nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return milliseconds_since(start);
}

// The bytes of a JSON string's content for `c`.
std::string_view escaped(char c, char (&room)[8]) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        std::snprintf(room, sizeof room, "\\u%04x", static_cast<unsigned>(c));
        return room;
      }
      room[0] = c;
      return {room, 1};
  }
}

// A didOpen of the file at `path`, framed as a body, read from the file a
// block at a time (twice: to size the body, then to fill it), so that
// nothing else holds the text. The file is ASCII, as tables are.
MessageBody open_body(const char* path) {
  const std::string head =
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
      R"({"uri":"file:///large.hex","languageId":"hextab","version":1,"text":")";
  const std::string tail = "\"}}}";
  std::vector<char> block(std::size_t{1} << 20);
  char room[8];
  std::size_t size = head.size() + tail.size();
  for (int pass = 0; pass < 2; ++pass) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return {};
    MessageBody body;
    std::size_t at = 0;
    if (pass == 1) {
      body = {std::shared_ptr<char[]>(new char[size]), size};
      std::memcpy(body.bytes.get(), head.data(), head.size());
      at = head.size();
    }
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
      for (std::size_t i = 0; i < got; ++i) {
        const std::string_view bytes = escaped(block[i], room);
        if (pass == 0) {
          size += bytes.size();
        } else {
          std::memcpy(body.bytes.get() + at, bytes.data(), bytes.size());
          at += bytes.size();
        }
      }
    }
    std::fclose(file);
    if (pass == 1) {
      std::memcpy(body.bytes.get() + at, tail.data(), tail.size());
      return body;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hextab_lsp_change_timing TABLE [ROUNDS] [--check PROGRAM]\n");
    return 2;
  }
  const char* table_path = argv[1];
  if (argc > 2 && std::strcmp(argv[2], "--open-once") == 0) {
    MessageBody body = open_body(table_path);
    Served served;
    const auto start = Clock::now();
    std::string why;
    const auto read = read_message(std::move(body), why);
    if (!read) return 1;
    served.documents.open(*read);
    std::printf("didOpen of %s to its diagnostics: %.1f ms, %zu bytes written\n", table_path,
                milliseconds_since(start), served.sink.written);
    return served.sink.messages == 1 ? 0 : 1;
  }
  int rounds = 15;
  const char* check_program = nullptr;
  double change_goal = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
      check_program = argv[++i];
    } else if (std::strcmp(argv[i], "--goal") == 0 && i + 1 < argc) {
      change_goal = std::atof(argv[++i]);
    } else {
      rounds = std::atoi(argv[i]);
    }
  }
  std::string open_message;
  std::size_t text_size = 0;
  {
    std::ifstream file(table_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    text_size = text.size();
    open_message = did_open_message(text);
  }
  std::printf("%s: %zu bytes, %d rounds\n", table_path, text_size, rounds);

  // didOpen, beside the command-line check.
  std::vector<double> opens, checks;
  double held_ratio = 0;
  for (int round = 0; round < rounds; ++round) {
    MessageBody body = body_of(open_message);
    const std::size_t body_size = body.size;
    reset_peak();
    const std::size_t before = peak_resident_bytes();
    const std::size_t resident_before = status_bytes("VmRSS:");
    {
      Served served;
      const auto start = Clock::now();
      std::string why;
      const auto read = read_message(std::move(body), why);
      served.documents.open(*read);
      opens.push_back(milliseconds_since(start));
      if (served.sink.messages != 1) return 1;
      if (round == 0) {
        std::printf("  didOpen: the open document holds %.1f MB beyond its message\n",
                    static_cast<double>(status_bytes("VmRSS:") - resident_before) / 1e6);
      }
      if (round == 0) {
        // The message's body, which the document keeps, and all that the
        // open took beyond what was resident before it.
        const std::size_t held = body_size + (peak_resident_bytes() - before);
        held_ratio = static_cast<double>(held) / static_cast<double>(text_size);
        std::printf("  didOpen: peak memory %.2fx the text (its message %.2fx, and %.1f MB)\n",
                    static_cast<double>(held) / static_cast<double>(text_size),
                    static_cast<double>(body_size) / static_cast<double>(text_size),
                    static_cast<double>(held - body_size) / 1e6);
      }
    }
    if (check_program != nullptr) checks.push_back(run_check(check_program, table_path));
  }
  std::printf("  didOpen to its diagnostics: median %.1f ms\n", median(opens));
  if (!checks.empty()) {
    std::printf("  %s -q: median %.1f ms (didOpen %.2fx)\n", check_program, median(checks),
                median(opens) / median(checks));
  }

  // didChange of one character, beside the whole-text check.
  Served served;
  {
    std::string why;
    served.documents.open(*read_message(body_of(open_message), why));
  }
  open_message = std::string();
  const Document& document = *served.documents.find("file:///large.hex");
  std::vector<double> changes, wholes;
  std::size_t findings = 0;
  const auto middle = static_cast<std::uint32_t>(document.text.line_count() / 2);
  for (int round = 0; round < 2 * rounds; ++round) {
    const std::string message = change_message(round + 2, middle, round % 2 != 0);
    MessageBody body = body_of(message);
    {
      const auto start = Clock::now();
      std::string why;
      const auto read = read_message(std::move(body), why);
      served.documents.change(*read, served.server.encoding());
      changes.push_back(milliseconds_since(start));
    }
    {
      const auto start = Clock::now();
      const std::string whole = document.text.to_string();
      const TextCheck checked =
          check_text(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
      wholes.push_back(milliseconds_since(start));
      findings += checked.findings.size();
    }
  }
  std::printf("  didChange of one character to publishDiagnostics: median %.3f ms\n",
              median(changes));
  // The same on the first line, where the walk begins again from the start.
  std::vector<double> first_line;
  for (int round = 0; round < 2 * rounds; ++round) {
    MessageBody body = body_of(change_message(2 * rounds + round + 2, 0, round % 2 != 0));
    const auto start = Clock::now();
    std::string why;
    const auto read = read_message(std::move(body), why);
    served.documents.change(*read, served.server.encoding());
    first_line.push_back(milliseconds_since(start));
  }
  std::printf("  the same on the first line: median %.3f ms\n", median(first_line));
  std::printf("  the whole text checked as before: median %.1f ms (%zu findings in all)\n",
              median(wholes), findings);
  if (change_goal > 0) {
    const auto met = [](bool yes) { return yes ? "met" : "missed"; };
    std::printf("  goal: didChange to its diagnostics in at most %.0f ms: %s\n", change_goal,
                met(median(changes) <= change_goal));
    if (!checks.empty()) {
      std::printf("  goal: didOpen in at most 4x the command-line check: %s\n",
                  met(median(opens) <= 4 * median(checks)));
    }
    std::printf("  goal: didOpen's memory at most 3x the text: %s\n", met(held_ratio <= 3));
  }
  return served.sink.written == 0;
}
