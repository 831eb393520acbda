// The findings as diagnostics, through a served stream: their ranges in
// either encoding on a line with non-ASCII text, pushed with the
// document's version and cleared on close, or pulled with a resultId.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_test_support.hpp"

namespace hextab::lsp {
namespace {

using testing::notification;
using testing::request;
using testing::served;

// Offered at initialize, this capability has the client pull its diagnostics, and the pull test
// expects that nothing is pushed then. The other two tests leave it out and get pushes.
const Json pulls = {{"capabilities", {{"textDocument", {{"diagnostic", Json::object()}}}}}};
const Json offers_utf8 = {{"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}};

std::string opened(const std::string& text, int version = 1) {
  return notification(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", "file:///t.hex"}, {"version", version}, {"text", text}}}});
}

// Keeps the params of the pushes in the order sent. A response has no method member, so value()
// with an empty default passes over it where at() would throw.
std::vector<Json> published(const std::vector<Json>& sent) {
  std::vector<Json> found;
  for (const Json& message : sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      found.push_back(message.at("params"));
    }
  }
  return found;
}

// A range within one line, counted from 0 with the end exclusive: range(0, 0, 2) covers the pair
// 0a at the start of a text.
Json range(int line, int start, int end) {
  return {{"start", {{"line", line}, {"character", start}}},
          {"end", {{"line", line}, {"character", end}}}};
}

// A CR LF, a word of é, € and U+1F600 (2, 3 and 4 bytes; 1, 1 and 2 UTF-16
// units), a lone CR (a line end for the editor, none for the table) and a
// last line without a line feed.
const std::string table = "0A\r\nAB \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 cd 12\r1\nAB";

TEST(Diagnostics, TheFindingsRangesInTheAgreedEncoding) {
  struct Case {
    Json initialize;
    // In the order of codes and severities below: the loop pairs the three arrays by index.
    Json ranges[4];
  } cases[] = {
      {Json::object(), {range(1, 3, 7), range(1, 8, 10), range(2, 0, 1), range(3, 2, 2)}},
      {offers_utf8, {range(1, 3, 12), range(1, 13, 15), range(2, 0, 1), range(3, 2, 2)}},
  };
  const char* codes[] = {"non-ascii", "lower-case", "single-digit", "no-final-line-feed"};
  const int severities[] = {2, 2, 2, 3};
  for (const Case& with : cases) {
    const std::vector<Json> sent =
        published(served(request(1, "initialize", with.initialize) + opened(table, 4)));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["uri"], "file:///t.hex");
    EXPECT_EQ(sent[0]["version"], 4);
    const Json& items = sent[0]["diagnostics"];
    ASSERT_EQ(items.size(), 4u) << items;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(items[i]["range"], with.ranges[i]) << i << " " << with.initialize;
      EXPECT_EQ(items[i]["code"], codes[i]) << i;
      EXPECT_EQ(items[i]["severity"], severities[i]) << i;
      EXPECT_EQ(items[i]["source"], "hextab") << i;
    }
    // The raw string keeps the backslashes: the message spells the word's bytes out as escapes,
    // whatever encoding the range counts in.
    EXPECT_EQ(items[0]["message"],
              R"('\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80' gives no byte: a byte above 0x7F is )"
              "not a separator");
    EXPECT_EQ(items[2]["message"], "'1' gives no byte: a single digit is not a pair");
  }
}

TEST(Diagnostics, PushedAfterEachChangeOfTheEditorsTextAndClearedOnClose) {
  // The change, in UTF-16 units past the é, makes "0A" "0a"; the next
  // makes it "0A0".
  const Json edit = {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 2}}},
                     {"contentChanges", {{{"range", range(0, 3, 4)}, {"text", "a"}}}}};
  // Its range counts in the text after the first edit: there the a is at unit 3, and A0 in its
  // place gives 0A0 from 2 to 5. Counted in bytes, the two of é would put the letter at 4.
  const Json again = {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 3}}},
                      {"contentChanges", {{{"range", range(0, 3, 4)}, {"text", "A0"}}}}};
  const std::vector<Json> sent = published(served(
      request(1, "initialize") + opened("\xC3\xA9 0A\n") +
      notification("textDocument/didChange", edit) + notification("textDocument/didChange", again) +
      notification("textDocument/didClose", {{"textDocument", {{"uri", "file:///t.hex"}}}})));
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["version"], 1);
  ASSERT_EQ(sent[0]["diagnostics"].size(), 1u);
  EXPECT_EQ(sent[0]["diagnostics"][0]["code"], "non-ascii");
  EXPECT_EQ(sent[1]["version"], 2);
  ASSERT_EQ(sent[1]["diagnostics"].size(), 2u);
  // The finding on é stays first, as the list follows the text, so the one on the edited digits is
  // at index 1.
  EXPECT_EQ(sent[1]["diagnostics"][1]["code"], "lower-case");
  EXPECT_EQ(sent[1]["diagnostics"][1]["range"], range(0, 2, 4));
  EXPECT_EQ(sent[2]["version"], 3);
  ASSERT_EQ(sent[2]["diagnostics"].size(), 2u);
  EXPECT_EQ(sent[2]["diagnostics"][1]["code"], "digit-run");
  EXPECT_EQ(sent[2]["diagnostics"][1]["range"], range(0, 2, 5));
  EXPECT_EQ(sent[3]["uri"], "file:///t.hex");
  EXPECT_EQ(sent[3]["diagnostics"], Json::array());
  EXPECT_FALSE(sent[3].contains("version"));
}

// A null previous stands for a client's first pull: the member is then left out, not sent as null.
Json pull(const Json& previous = nullptr) {
  Json params = {{"textDocument", {{"uri", "file:///t.hex"}}}};
  if (!previous.is_null()) params["previousResultId"] = previous;
  return params;
}

TEST(Diagnostics, PulledWithAResultIdThatStaysWhileTheyDo) {
  // A change without a range replaces the whole text, which lets version 2 bring the same text
  // again under a new number.
  const auto whole = [](int version, const std::string& text) {
    return notification("textDocument/didChange",
                        {{"textDocument", {{"uri", "file:///t.hex"}, {"version", version}}},
                         {"contentChanges", {{{"text", text}}}}});
  };
  // The first answer's resultId, as the client would name it back: "1".
  const std::vector<Json> sent =
      served(request(1, "initialize", pulls) + opened("0a\n") +
             request(2, "textDocument/diagnostic", pull()) +
             request(3, "textDocument/diagnostic", pull("1")) + whole(2, "0a\n") +
             request(4, "textDocument/diagnostic", pull("1")) + whole(3, "0a 1\n") +
             request(5, "textDocument/diagnostic", pull("1")) +
             request(6, "textDocument/diagnostic", pull("1")));
  EXPECT_TRUE(published(sent).empty());
  // The six requests are answered and the notifications between them are not, so sent[n] answers
  // request n + 1.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0]["result"]["capabilities"]["diagnosticProvider"]["interFileDependencies"],
            false);
  const Json& first = sent[1]["result"];
  EXPECT_EQ(first["kind"], "full");
  EXPECT_EQ(first["resultId"], "1");
  ASSERT_EQ(first["items"].size(), 1u);
  EXPECT_EQ(first["items"][0]["code"], "lower-case");
  EXPECT_EQ(first["items"][0]["range"], range(0, 0, 2));
  EXPECT_EQ(sent[2]["result"], Json({{"kind", "unchanged"}, {"resultId", "1"}}));
  // The same text again: the same diagnostics, still unchanged.
  EXPECT_EQ(sent[3]["result"], Json({{"kind", "unchanged"}, {"resultId", "1"}}));
  // Version 3 adds a lone 1 after 0a, a second finding: the id the client names no longer fits,
  // and the list comes whole under a new one.
  const Json& changed = sent[4]["result"];
  EXPECT_EQ(changed["kind"], "full");
  EXPECT_NE(changed["resultId"], "1");
  EXPECT_EQ(changed["items"].size(), 2u);
  // The text has not changed since the last pull, so the new id must stay as well: a fresh id for
  // each full answer would fail here.
  EXPECT_EQ(sent[5]["result"], changed);  // asked again with the old id
}

}  // namespace
}  // namespace hextab::lsp
