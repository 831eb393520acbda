// The server whole over a file whose bytes the editor decoded: the
// document's first diagnostic says so, and the lines the decoding changed
// get no quick fix, nor the document a fix of all.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "lsp_test_support.hpp"
#include "programs/lsp/language_server.hpp"

namespace hextab::lsp {
namespace {

using testing::notification;
using testing::request;

class Disk final : public config::FileSystem {
 public:
  int read(const std::string& name, std::string& text) override {
    const auto found = files.find(name);
    if (found == files.end()) return ENOENT;
    text = found->second;
    return 0;
  }
  bool exists(const std::string& name) override { return files.contains(name); }
  std::map<std::string, std::string> files;
};

struct Served {
  Json diagnostics;           // the first published
  std::vector<Json> actions;  // the answers to the code actions asked, in order
};

// Opens `uri` with `text` over `disk`, then asks for the code actions of
// each line in `lines` (from 0).
Served serve(Disk& disk, const std::string& uri, const std::string& text,
             const std::vector<int>& lines) {
  std::string input =
      request(1, "initialize", {{"capabilities", Json::object()}}) + notification("initialized") +
      notification("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}});
  int id = 2;
  for (const int line : lines) {
    input += request(id++, "textDocument/codeAction",
                     {{"textDocument", {{"uri", uri}}},
                      {"range",
                       {{"start", {{"line", line}, {"character", 0}}},
                        {"end", {{"line", line}, {"character", 40}}}}},
                      {"context", {{"diagnostics", Json::array()}}}});
  }
  input += request(id, "shutdown") + notification("exit");
  testing::ScriptedInput bytes(input, {input.size() + 1});
  MessageReader reader(bytes);
  testing::RecordingSink sink;
  LanguageServer server(sink, "1.0.0", [](std::string_view) {}, {disk, "/work", false});
  EXPECT_EQ(server.run(reader), 0);
  Served served;
  for (const Json& message : sink.sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics" &&
        served.diagnostics.is_null()) {
      served.diagnostics = message.at("params").at("diagnostics");
    }
    if (message.contains("id") && message["id"].is_number() && message["id"] >= 2 &&
        message["id"] < id) {
      served.actions.push_back(message.at("result"));
    }
  }
  return served;
}

std::vector<std::string> kinds(const Json& actions) {
  std::vector<std::string> kinds;
  for (const Json& action : actions) kinds.push_back(action.at("kind"));
  return kinds;
}

TEST(EditorDecoding, AFileWhoseBytesTheEditorDecodedSaysSoAndItsLinesGetNoFix) {
  Disk disk;
  // Latin-1 on disk: the editor shows the é of line 2 as UTF-8.
  disk.files["/work/t.hex"] = "0a 1B\n# caf\xE9 0b\n2c 3D\n";
  const Served served =
      serve(disk, "file:///work/t.hex", "0a 1B\n# caf\xC3\xA9 0b\n2c 3D\n", {0, 1, 2});
  ASSERT_TRUE(served.diagnostics.is_array());
  ASSERT_FALSE(served.diagnostics.empty());
  const Json& first = served.diagnostics.front();
  EXPECT_EQ(first["code"], "editor-decoding");
  EXPECT_EQ(first["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
  EXPECT_NE(first["message"].get<std::string>().find("on line 2"), std::string::npos);
  // The findings follow, as without it.
  EXPECT_EQ(served.diagnostics[1]["code"], "lower-case");
  ASSERT_EQ(served.actions.size(), 3u);
  EXPECT_EQ(kinds(served.actions[0]), std::vector<std::string>{"quickfix"});
  EXPECT_EQ(kinds(served.actions[1]), std::vector<std::string>{});
  EXPECT_EQ(kinds(served.actions[2]), std::vector<std::string>{"quickfix"});
}

TEST(EditorDecoding, AFileTheEditorHasAsItIsGetsEveryFix) {
  const std::string text = "0a 1B\n# caf\xC3\xA9 0b\n2c 3D\n";
  for (const bool on_disk : {true, false}) {
    SCOPED_TRACE(on_disk ? "the same bytes on disk" : "no file to read");
    Disk disk;
    if (on_disk) disk.files["/work/t.hex"] = text;
    const Served served = serve(disk, "file:///work/t.hex", text, {0, 2});
    ASSERT_TRUE(served.diagnostics.is_array());
    ASSERT_FALSE(served.diagnostics.empty());
    EXPECT_EQ(served.diagnostics.front()["code"], "lower-case");
    ASSERT_EQ(served.actions.size(), 2u);
    EXPECT_EQ(kinds(served.actions[0]),
              (std::vector<std::string>{"quickfix", "source.fixAll.hextab"}));
    EXPECT_EQ(kinds(served.actions[1]),
              (std::vector<std::string>{"quickfix", "source.fixAll.hextab"}));
  }
}

}  // namespace
}  // namespace hextab::lsp
