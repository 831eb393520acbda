// The code actions of the server whole as its settings change between two
// requests for the same text: what they offer follows the settings in force
// when each is asked, never those of a request before.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "lsp_test_support.hpp"
#include "programs/lsp/language_server.hpp"

namespace hextab::lsp {
namespace {

using testing::notification;
using testing::request;

class NoFiles final : public config::FileSystem {
 public:
  int read(const std::string&, std::string&) override { return ENOENT; }
  bool exists(const std::string&) override { return false; }
};

// The fix of all's edits asked for after each of `settings` is sent (the
// client cannot be asked for them), in order: none when none is offered.
std::vector<Json> fixes_of_all(const std::string& text, const std::vector<Json>& settings) {
  const std::string uri = "file:///work/t.hex";
  std::string input =
      request(1, "initialize", {{"capabilities", Json::object()}}) + notification("initialized") +
      notification("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}});
  int id = 2;
  for (const Json& section : settings) {
    input +=
        notification("workspace/didChangeConfiguration", {{"settings", {{"hextab", section}}}});
    input += request(
        id++, "textDocument/codeAction",
        {{"textDocument", {{"uri", uri}}},
         {"range",
          {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
         {"context", {{"diagnostics", Json::array()}, {"only", {"source.fixAll.hextab"}}}}});
  }
  input += request(id, "shutdown") + notification("exit");
  testing::ScriptedInput bytes(input, {input.size() + 1});
  MessageReader reader(bytes);
  testing::RecordingSink sink;
  NoFiles disk;
  LanguageServer server(sink, "1.0.0", [](std::string_view) {}, {disk, "/work", false});
  EXPECT_EQ(server.run(reader), 0);
  std::vector<Json> edits;
  for (const Json& message : sink.sent) {
    if (!message.contains("id") || !message["id"].is_number() || message["id"] < 2 ||
        message["id"] >= id) {
      continue;
    }
    const Json& actions = message.at("result");
    edits.push_back(actions.empty() ? Json() : actions.at(0).at("edit").at("changes").at(uri));
  }
  return edits;
}

TEST(CodeActions, TheFixOfAllFollowsUnsafeFixesAsItIsWhenAsked) {
  // A comment line, which only an unsafe fix deletes, and nothing else to fix.
  const std::string text = "# 12\n0A 1B\n";
  const Json deletes = Json::array(
      {{{"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
        {"newText", ""}}});
  const Json unsafe = {{"unsafe-fixes", true}};
  const Json safe = {{"unsafe-fixes", false}};
  EXPECT_EQ(fixes_of_all(text, {unsafe, safe}), (std::vector<Json>{deletes, Json()}));
  EXPECT_EQ(fixes_of_all(text, {safe, unsafe}), (std::vector<Json>{Json(), deletes}));
  // Settings that are none leave the defaults: no unsafe fix.
  EXPECT_EQ(fixes_of_all(text, {unsafe, Json{{"max-diagnostics", -1}}}),
            (std::vector<Json>{deletes, Json()}));
}

}  // namespace
}  // namespace hextab::lsp
