// Random edits, in ranges of positions as an editor sends them, applied to
// the documents' blocks and to the whole text as one string: the two agree,
// byte for byte and line for line, across many blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lsp_test_support.hpp"
#include "programs/lsp/documents.hpp"

namespace hextab::lsp {
namespace {

using testing::reference_lines;

// CR and LF come apart as well as together, so two pieces that meet can form a CR LF that neither
// holds. The characters of 2, 3 and 4 bytes make UTF-8 and UTF-16 counts differ.
const char* const pieces[] = {
    "0A ",          "1B", " ", "\n", "\r\n", "\r", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
    "FF FF FF FF\n"};

std::string random_text(std::mt19937& random, std::size_t pieces_wanted) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (std::size_t i = 0; i < pieces_wanted; ++i) text += pieces[pick(random)];
  return text;
}

// The offset of a position, worked out from the whole text one character at
// a time: the slow way that the blocks must agree with.
std::size_t reference_offset(const std::string& text, Position position,
                             PositionEncoding encoding) {
  const auto lines = reference_lines(text);
  // A line past the last one means the end of the text. The random edits reach this case, as their
  // line may equal the number of lines.
  if (position.line >= lines.size()) return text.size();
  std::size_t at = lines[position.line].begin;
  std::uint32_t units = 0;
  // Stopping at content_end keeps a character number that is too large from running into the line
  // end or the next line.
  while (at < lines[position.line].content_end) {
    const std::size_t length = sequence_length(text, at);
    const std::uint32_t width = encoding == PositionEncoding::utf8
                                    ? static_cast<std::uint32_t>(length)
                                : length == 4 ? 2
                                              : 1;
    // A position inside a character falls back to its start: with U+1F600 first on the line,
    // character 1 in UTF-16 gives 0 + 2 > 1, and the offset stays at the line's begin.
    if (units + width > position.character) break;
    units += width;
    at += length;
  }
  return at;
}

// The line counts are compared before the loop, which indexes both sides by the same n. A failed
// ASSERT leaves this function but not the test that called it.
void expect_same_lines(const DocumentText& document, const std::string& text) {
  ASSERT_EQ(document.to_string(), text);
  const auto lines = reference_lines(text);
  ASSERT_EQ(document.line_count(), lines.size());
  // The step depends on n % 7, so the lines looked at are 0, 1, 3, 7, 8, 10, 14 and so on, three
  // in seven.
  for (std::size_t n = 0; n < lines.size(); n += 1 + n % 7) {
    ASSERT_EQ(document.line(n).begin, lines[n].begin) << "line " << n;
    ASSERT_EQ(document.line(n).content_end, lines[n].content_end) << "line " << n;
  }
}

Json change_message(const Json& changes, int version) {
  return {{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", "file:///t.hex"}, {"version", version}}},
            {"contentChanges", changes}}}};
}

TEST(DocumentEdits, RandomRangeEditsAgreeWithTheWholeText) {
  for (const PositionEncoding encoding : {PositionEncoding::utf16, PositionEncoding::utf8}) {
    std::mt19937 random(encoding == PositionEncoding::utf8 ? 8 : 16);
    // About 300 KB: several blocks.
    std::string text = random_text(random, 60000);
    DocumentStore store;
    IncomingMessage open;
    open.json = {
        {"params", {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 1}, {"text", text}}}}}};
    store.open(open);
    for (int round = 0; round < 400; ++round) {
      const auto lines = reference_lines(text);
      std::uniform_int_distribution<std::uint32_t> line(0,
                                                        static_cast<std::uint32_t>(lines.size()));
      std::uniform_int_distribution<std::uint32_t> character(0, 40);
      Position start{line(random), character(random)};
      Position end = start;
      // Each third round keeps start and end equal, a pure insertion. In the others the end is 0
      // to 2 lines lower, and on the same line its character may come before the start's.
      if (round % 3 != 0)
        end = {start.line + static_cast<std::uint32_t>(random() % 3), character(random)};
      if (round % 50 == 49) end = {start.line + 3000, 0};  // a deletion across blocks
      const std::size_t begin_at = reference_offset(text, start, encoding);
      const std::size_t end_at = reference_offset(text, end, encoding);
      const std::string inserted = random_text(random, random() % 6);
      // Where the end comes before the start, the span between them is still what is replaced:
      // offsets 30 and 10 replace the 20 bytes from 10 on.
      text.replace(std::min(begin_at, end_at),
                   std::max(begin_at, end_at) - std::min(begin_at, end_at), inserted);
      const Json range = {{"start", {{"line", start.line}, {"character", start.character}}},
                          {"end", {{"line", end.line}, {"character", end.character}}}};
      IncomingMessage change;
      change.json =
          change_message(Json::array({{{"range", range}, {"text", inserted}}}), round + 2);
      store.change(change, encoding);
      if (round % 40 == 0) expect_same_lines(store.find("file:///t.hex")->text, text);
    }
    const Document* document = store.find("file:///t.hex");
    // The last round is 399, sent as version 399 + 2.
    EXPECT_EQ(document->version, 401);
    expect_same_lines(document->text, text);
  }
}

TEST(DocumentEdits, ACrAndALfThatMeetAreOneLineEnd) {
  // The first block ends after the first LF; the second begins with a LF.
  std::string text(70000, 'A');
  // The As fill offsets 0 to 69999 and the two LFs are at 70000 and 70001. A CR in place of the
  // first joins the second as one line end, so the text goes from four lines to three.
  text += "\n\nB\n" + std::string(40000, 'C');
  DocumentText document(text);
  // The CR that ends an edit meets the LF that begins the next block.
  document.replace(70000, 70001, "\r");
  text.replace(70000, 1, "\r");
  expect_same_lines(document, text);
  // A lone CR ends a line too: this adds a line near the start and moves the begin of the later
  // ones by 2.
  document.replace(10, 10, "X\r");
  text.insert(10, "X\r");
  expect_same_lines(document, text);
  // A CR at the text's end, then a LF after it.
  document.replace(text.size(), text.size(), "\r");
  text += "\r";
  expect_same_lines(document, text);
  // The LF joins the CR already there: the number of lines stays, and the empty last line begins
  // one byte later.
  document.replace(text.size(), text.size(), "\n");
  text += "\n";
  expect_same_lines(document, text);
  document.replace(0, text.size(), "");
  expect_same_lines(document, "");
}

TEST(DocumentEdits, AWholeTextChangeReplacesTheText) {
  DocumentStore store;
  IncomingMessage open;
  open.json = {{"params", {{"textDocument", {{"uri", "u"}, {"version", 1}, {"text", "0A\n"}}}}}};
  store.open(open);
  IncomingMessage change;
  change.json = change_message(Json::array({{{"text", "1B\r\n2C"}},
                                            {{"range",
                                              {{"start", {{"line", 1}, {"character", 0}}},
                                               {"end", {{"line", 1}, {"character", 1}}}}},
                                             {"text", "3"}}}),
                               2);
  change.json["params"]["textDocument"]["uri"] = "u";
  store.change(change, PositionEncoding::utf16);
  EXPECT_EQ(store.find("u")->text.to_string(), "1B\r\n3C");
  IncomingMessage close;
  close.json = {{"params", {{"textDocument", {{"uri", "u"}}}}}};
  store.close(close);
  EXPECT_EQ(store.find("u"), nullptr);
}

}  // namespace
}  // namespace hextab::lsp
