// The lifecycle and JSON-RPC, through the reader and a sink that keeps what
// is sent; and the fast path for documents' texts, against the parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_test_support.hpp"
#include "programs/lsp/documents.hpp"

namespace hextab::lsp {
namespace {

using testing::notification;
using testing::RecordingSink;
using testing::request;
using testing::ScriptedInput;

// What one run leaves behind: the status that run() of the server returned, and the messages in
// the order they were sent.
struct Outcome {
  int status;
  std::vector<Json> sent;
};
// Feeds the framed bytes to a fresh server and runs it until exit or the end of the input. The
// default read size of 1 MiB hands over the short inputs here in a single read; a size of 1 makes
// the reader assemble each message byte by byte.
Outcome run(const std::string& bytes, std::size_t read_size = 1 << 20) {
  ScriptedInput input(bytes, {read_size});
  MessageReader reader(input);
  RecordingSink sink;
  Server server(sink, "hextab-lsp", "1.0.0", [](std::string_view) {});
  // Returns the params unchanged, so a test can tell from the result which request was answered
  // and that its handler really ran.
  server.on_request("test/echo",
                    [](const IncomingMessage& message) { return message.json.at("params"); });
  const int status = server.run(reader);
  return {status, sink.sent};
}

// Throws when the message has no error member, so a success where an error was expected fails the
// test too.
int error_of(const Json& response) {
  return response.at("error").at("code").get<int>();
}

TEST(Server, InitializeFirstThenShutdownAndExit) {
  const Outcome done =
      run(request(1, "test/echo") + notification("initialized") + request(2, "initialize") +
          request(3, "test/echo", {{"a", 1}}) + request(4, "initialize") + request(5, "shutdown") +
          request(6, "test/echo") + notification("exit") + request(7, "test/echo"));
  // Seven requests give six answers: the notification sent before initialize gets none, and
  // request 7 comes after exit, when the server no longer reads.
  EXPECT_EQ(done.status, 0);
  ASSERT_EQ(done.sent.size(), 6u);
  EXPECT_EQ(error_of(done.sent[0]), error_code::server_not_initialized);
  EXPECT_EQ(done.sent[1].at("id"), 2);
  EXPECT_EQ(done.sent[1]["result"]["serverInfo"]["name"], "hextab-lsp");
  EXPECT_EQ(done.sent[2]["result"], Json({{"a", 1}}));
  EXPECT_EQ(error_of(done.sent[3]), error_code::invalid_request);  // initialize again
  // A JSON-RPC success must carry a result member even when it is null, so presence is checked
  // apart from the value.
  EXPECT_TRUE(done.sent[4].contains("result"));
  EXPECT_TRUE(done.sent[4]["result"].is_null());
  EXPECT_EQ(error_of(done.sent[5]), error_code::invalid_request);  // after shutdown
}

TEST(Server, ExitWithoutShutdownOrTheEndOfTheInputIsStatus1) {
  EXPECT_EQ(run(request(1, "initialize") + notification("exit")).status, 1);
  EXPECT_EQ(run(request(1, "initialize")).status, 1);
  EXPECT_EQ(run(notification("exit")).status, 1);
  // The status depends on whether shutdown was seen, not on exit: here the input just ends after
  // shutdown, and the status is still 0.
  EXPECT_EQ(run(request(1, "initialize") + request(2, "shutdown")).status, 0);
}

TEST(Server, ThePositionEncodingIsUtf8WhenOfferedElseUtf16) {
  // In turn: no capabilities, UTF-16 only, both with UTF-8 last, and a bare string where a list
  // belongs, which counts as no offer.
  const Json offers[] = {
      Json::object(),
      {{"capabilities", {{"general", {{"positionEncodings", {"utf-16"}}}}}}},
      {{"capabilities", {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}}},
      {{"capabilities", {{"general", {{"positionEncodings", "utf-8"}}}}}}};
  const char* expected[] = {"utf-16", "utf-16", "utf-8", "utf-16"};
  for (std::size_t i = 0; i < std::size(offers); ++i) {
    const Outcome done = run(request(1, "initialize", offers[i]));
    EXPECT_EQ(done.sent.at(0)["result"]["capabilities"]["positionEncoding"], expected[i]) << i;
  }
}

TEST(Server, UnknownMethodsGarbageAndCancelledRequests) {
  const std::string bytes =
      request(1, "initialize") + request(2, "no/such") + notification("no/such") +
      notification("$/setTrace") + request(3, "$/no") + framed("{not json") + framed("[1]") +
      framed("{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"x\"}") + "garbage\r\n\r\n" +
      request(4, "test/echo") + notification("$/cancelRequest", {{"id", 4}}) +
      request(5, "test/echo", {{"b", 2}});
  // Nine answers for either read size: the two unknown notifications and the cancellation get
  // none, while each malformed message, the garbage header included, gets one error and leaves the
  // stream readable for the next.
  for (const std::size_t read_size : {std::size_t{1} << 20, std::size_t{1}}) {
    const Outcome done = run(bytes, read_size);
    ASSERT_EQ(done.sent.size(), 9u) << read_size;
    EXPECT_EQ(error_of(done.sent[1]), error_code::method_not_found);
    EXPECT_EQ(error_of(done.sent[2]), error_code::method_not_found);
    EXPECT_EQ(error_of(done.sent[3]), error_code::parse_error);
    EXPECT_TRUE(done.sent[3]["id"].is_null());
    EXPECT_EQ(error_of(done.sent[4]), error_code::invalid_request);
    EXPECT_EQ(error_of(done.sent[5]), error_code::invalid_request);
    EXPECT_EQ(error_of(done.sent[6]), error_code::parse_error);
    EXPECT_EQ(done.sent[8]["result"], Json({{"b", 2}}));
    // Read in one piece, the cancellation finds its request waiting; read a
    // byte at a time, the request is answered before it comes.
    if (read_size > 1) {
      EXPECT_EQ(error_of(done.sent[7]), error_code::request_cancelled);
      EXPECT_EQ(done.sent[7]["id"], 4);
    } else {
      // request() sends an empty object when no params are given, and the echo returns it.
      EXPECT_EQ(done.sent[7]["result"], Json::object());
    }
  }
}

// The message with the fast path, and by the parser alone.
void expect_fast_path_agrees(const std::string& body) {
  // The fast path gets its own copy in shared memory, so the parser below still reads the body
  // unchanged.
  MessageBody buffer{std::shared_ptr<char[]>(new char[body.size() + 1]), body.size()};
  std::copy(body.begin(), body.end(), buffer.bytes.get());
  std::string why;
  const auto fast = read_message(buffer, why);
  const auto slow = read_message_slowly(body, why);
  // Only acceptance is compared, not the reason given in why. A failed assertion leaves just this
  // helper, so the calling test goes on to its next body.
  ASSERT_EQ(fast.has_value(), slow.has_value()) << body;
  if (!fast) return;
  // Covers the text of a didOpen and the first two changes of a didChange. Where a message lacks
  // one of them, both paths must agree on that as well.
  for (const std::string pointer : {"/params/textDocument/text", "/params/contentChanges/0/text",
                                    "/params/contentChanges/1/text"}) {
    const auto fast_text = fast->text_at(pointer);
    const auto slow_text = slow->text_at(pointer);
    ASSERT_EQ(fast_text.has_value(), slow_text.has_value()) << body << " " << pointer;
    if (fast_text) {
      EXPECT_EQ(fast_text->bytes, slow_text->bytes) << body << " " << pointer;
    }
  }
}

TEST(Server, TheFastPathReadsTextsAsTheParserDoes) {
  // Leaves three objects open, which the callers close with "}}}".
  const std::string open = "{\"params\":{\"textDocument\":{\"uri\":\"u\",\"text\":";
  const std::string texts[] = {
      "\"0A 1B\\n\\r\\n\\t\\\"\\\\\\/\\b\\f\"", "\"\\u00e7\\u20AC\\ud83d\\ude00\\u0000\"",
      "\"\xC3\xA7\xF0\x9F\x98\x80\"", "\"\"",
      // What the parser refuses, the fast path refuses too.
      "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83dx\"", "\"a\nb\"", "\"\\x\"", "\"\xC3\"",
      "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\\u12G4\"", "\"abc", "5", "\"a\" \"b\""};
  for (const std::string& text : texts) {
    expect_fast_path_agrees(open + text + "}}}");
    // The key appears twice here, so the fast path must settle on the same one of the two texts as
    // the parser.
    expect_fast_path_agrees(open + text + ",\"text\":\"last\"}}}");
  }
  expect_fast_path_agrees(
      "{\"params\":{\"contentChanges\":[{\"text\":\"a\\nb\"},{\"range\":{},\"text\":\"\\u00e7\"}]}"
      "}");
  // A UTF-8 byte order mark before the JSON must be treated alike by both.
  expect_fast_path_agrees("\xEF\xBB\xBF{\"params\":{\"textDocument\":{\"text\":\"x\"}}}");
  // The number follows the text, so the fast path has to judge the rest of the message too: -0,
  // 1.5E+3 and 2e-1 are valid JSON, the other four are not.
  for (const std::string number : {"-0", "01", "1.", "1e", "-", "1.5E+3", "2e-1"}) {
    expect_fast_path_agrees("{\"params\":{\"textDocument\":{\"text\":\"x\"}},\"n\":" + number +
                            "}");
  }
}

TEST(Server, ADidOpenKeepsItsTextInTheMessagesMemory) {
  RecordingSink sink;
  Server server(sink, "hextab-lsp", "1.0.0", [](std::string_view) {});
  DocumentStore store;
  store.serve(server, nullptr);
  // At 4096 bytes a read, the 200000 letters span at least 49 reads. The backslash added at the
  // end is escaped in JSON, so the decoded text is one byte shorter than its form in the message.
  const std::string text(200000, 'A');
  const std::string bytes =
      request(1, "initialize") +
      notification("textDocument/didOpen",
                   {{"textDocument", {{"uri", "u"}, {"version", 3}, {"text", text + "\\"}}}}) +
      request(2, "shutdown");
  ScriptedInput input(bytes, {4096});
  MessageReader reader(input);
  EXPECT_EQ(server.run(reader), 0);
  ASSERT_NE(store.find("u"), nullptr);
  EXPECT_EQ(store.find("u")->version, 3);
  EXPECT_EQ(store.find("u")->text.to_string(), text + "\\");
  // In the protocol, 2 means incremental changes: the client sends edited ranges, not whole
  // documents.
  EXPECT_EQ(sink.sent.at(0)["result"]["capabilities"]["textDocumentSync"]["change"], 2);
}

}  // namespace
}  // namespace hextab::lsp
