// The diagnostics pushed after each of many random edits of a document of
// several blocks, each walked only where it changed: after every edit they
// are those of check_text on the whole new text, placed by a text built
// afresh from it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp_test_support.hpp"
#include "table/check/finding_text.hpp"
#include "table/check/text_check.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {
namespace {

// The diagnostics of `text` from check_text, each line found from the start
// of the text.
Json reference_diagnostics(const std::string& text, PositionEncoding encoding) {
  const TextCheck checked =
      check_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const DocumentText document(text);
  Json items = Json::array();
  for (const TextFinding& finding : checked.findings) {
    std::size_t begin = 0;
    for (std::uint64_t line = 1; line < finding.line && begin < text.size(); ++line) {
      const std::size_t line_feed = text.find('\n', begin);
      begin = line_feed == std::string::npos ? text.size() : line_feed + 1;
    }
    if (finding.line == 1 && text.starts_with(utf_8_byte_order_mark)) begin = 3;
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    const auto at = [&](std::uint64_t column) {
      return std::min<std::size_t>(begin + (column == 0 ? 0 : column - 1), end);
    };
    const std::size_t from = at(finding.column);
    items.push_back({{"range",
                      {{"start", position_json(document.position_of(from, encoding))},
                       {"end", position_json(document.position_of(
                                   std::max(from, at(finding.end_column)), encoding))}}},
                     {"severity", finding.severity == Severity::warning ? 2 : 3},
                     {"code", finding.code},
                     {"source", "hextab"},
                     {"message", finding.message}});
  }
  return items;
}

const char* const pieces[] = {"0A ", "1B",   " ", "\n", "\r\n", "\r", "\xC3\xA9",
                              "ab",  "\x1A", "G", "#",  "\t",   ",",  "FF FF FF FF\n"};

std::string random_text(std::mt19937& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
  return text;
}

std::string clean_table(std::size_t lines) {
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    text += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
  }
  return text;
}

TEST(DiagnosticsEdits, AfterEachRandomEditTheyAreThoseOfTheWholeText) {
  testing::DiagnosingServer diagnosing;
  const testing::RecordingSink& sink = diagnosing.sink;
  DocumentStore& documents = diagnosing.documents;
  // About 400 KB: several blocks, clean but for a few slips.
  std::string text = clean_table(8000);
  IncomingMessage open;
  open.json = {
      {"params", {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 1}, {"text", text}}}}}};
  documents.open(open);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent.back()["params"]["diagnostics"], Json::array());

  std::mt19937 random(2027);
  for (int round = 0; round < 150; ++round) {
    const DocumentText& document = documents.find("file:///t.hex")->text;
    std::size_t begin = random() % (text.size() + 1);
    if (round % 5 == 0 && document.block_count() > 1) {  // at a block's boundary
      begin = document.block_begin(1 + random() % (document.block_count() - 1));
    }
    const std::size_t end = std::min(text.size(), begin + (round % 3 == 0 ? random() % 6 : 0));
    const std::string inserted = round % 4 == 3
                                     ? std::string()
                                     : random_text(random, static_cast<std::size_t>(1 + round % 3));
    const Position start = document.position_of(begin, PositionEncoding::utf16);
    const Position stop = document.position_of(end, PositionEncoding::utf16);
    // A position inside a character or a CR LF is taken back to its start:
    // the text is edited where the document's offsets say.
    const std::size_t from = document.offset_of(start, PositionEncoding::utf16);
    const std::size_t to = document.offset_of(stop, PositionEncoding::utf16);
    text.replace(from, std::max(from, to) - from, inserted);
    IncomingMessage change;
    change.json = {{"params",
                    {{"textDocument", {{"uri", "file:///t.hex"}, {"version", round + 2}}},
                     {"contentChanges",
                      {{{"range", {{"start", position_json(start)}, {"end", position_json(stop)}}},
                        {"text", inserted}}}}}}};
    documents.change(change, PositionEncoding::utf16);
    ASSERT_EQ(documents.find("file:///t.hex")->text.to_string(), text) << "round " << round;
    const Json& sent = sink.sent.back()["params"];
    ASSERT_EQ(sent["version"], round + 2);
    ASSERT_EQ(sent["diagnostics"], reference_diagnostics(text, PositionEncoding::utf16))
        << "round " << round;
  }
}

// The expect-bytes warning begins after a byte order mark: one typed at the
// start moves it (one UTF-16 unit), and one deleted moves it back, though
// no finding shown changed (the mark's own note is ignored).
TEST(DiagnosticsEdits, TheExpectBytesWarningMovesWithAByteOrderMark) {
  testing::RecordingSink sink;
  Server server(sink, "hextab-lsp", "1.0.0", [](std::string_view) {});
  DocumentStore documents;
  Diagnostics diagnostics(server, documents);
  diagnostics.serve();
  diagnostics.settle_with([](const std::string&) {
    DocumentSettings settings;
    settings.expect_bytes = 9;
    settings.codes.push_back({std::nullopt, {{"utf-8-bom", {}}}});
    return settings;
  });
  documents.serve(server, [&](const std::string& uri, const Document* document) {
    diagnostics.changed(uri, document);
  });
  IncomingMessage open;
  open.json = {
      {"params", {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 1}, {"text", "0A\n"}}}}}};
  documents.open(open);
  const auto start_of_warning = [&] {
    const Json& items = sink.sent.back()["params"]["diagnostics"];
    EXPECT_EQ(items.size(), 1u) << items.dump();
    return items.empty() ? Json() : items[0]["range"]["start"];
  };
  EXPECT_EQ(start_of_warning(), position_json({0, 0}));
  const struct {
    Position from, to;
    const char* text;
    Position warning;
  } edits[] = {{{0, 0}, {0, 0}, "\xEF\xBB\xBF", {0, 1}}, {{0, 0}, {0, 1}, "", {0, 0}}};
  int version = 1;
  for (const auto& edit : edits) {
    IncomingMessage change;
    change.json = {
        {"params",
         {{"textDocument", {{"uri", "file:///t.hex"}, {"version", ++version}}},
          {"contentChanges",
           {{{"range", {{"start", position_json(edit.from)}, {"end", position_json(edit.to)}}},
             {"text", edit.text}}}}}}};
    documents.change(change, PositionEncoding::utf16);
    EXPECT_EQ(start_of_warning(), position_json(edit.warning)) << "version " << version;
  }
}

// A document whose every other line is lower case, thousands of findings,
// edited at random: the list pushed is the first max-diagnostics of the
// chosen findings of the whole text, in order, then one that counts the
// rest, at the last one's range; a code ignored is neither shown nor
// counted. With every code chosen, and with one ignored.
class CappedList : public ::testing::TestWithParam<std::string> {};

TEST_P(CappedList, IsTheFirstOfTheWholeTextsAfterEachEdit) {
  const std::size_t cap = 40;
  const std::string ignored = GetParam();
  testing::RecordingSink sink;
  Server server(sink, "hextab-lsp", "1.0.0", [](std::string_view) {});
  DocumentStore documents;
  Diagnostics diagnostics(server, documents);
  diagnostics.serve();
  diagnostics.settle_with([&](const std::string&) {
    DocumentSettings settings;
    settings.max_diagnostics = cap;
    if (!ignored.empty()) settings.codes.push_back({std::nullopt, {{ignored, {}}}});
    return settings;
  });
  documents.serve(server, [&](const std::string& uri, const Document* document) {
    diagnostics.changed(uri, document);
  });
  std::string text;
  for (int line = 0; line < 1500; ++line) {
    text += line % 2 == 0 ? "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n"
                          : "aa bb cc dd ee ff 0a 1b\n";
  }
  IncomingMessage open;
  open.json = {
      {"params", {{"textDocument", {{"uri", "file:///t.hex"}, {"version", 1}, {"text", text}}}}}};
  documents.open(open);

  std::mt19937 random(2028);
  int capped = 0;
  for (int round = 0; round < 60; ++round) {
    if (round > 0) {
      const DocumentText& document = documents.find("file:///t.hex")->text;
      // Mostly near the start, where the findings shown are.
      const std::size_t reach = round % 2 == 0 ? 3000 : text.size() + 1;
      std::size_t begin = random() % std::min(reach, text.size() + 1);
      const std::size_t end = std::min(text.size(), begin + (round % 3 == 0 ? random() % 6 : 0));
      const std::string inserted =
          round % 4 == 3 ? std::string()
                         : random_text(random, static_cast<std::size_t>(1 + round % 3));
      const Position start = document.position_of(begin, PositionEncoding::utf16);
      const Position stop = document.position_of(end, PositionEncoding::utf16);
      const std::size_t from = document.offset_of(start, PositionEncoding::utf16);
      const std::size_t to = document.offset_of(stop, PositionEncoding::utf16);
      text.replace(from, std::max(from, to) - from, inserted);
      IncomingMessage change;
      change.json = {
          {"params",
           {{"textDocument", {{"uri", "file:///t.hex"}, {"version", round + 1}}},
            {"contentChanges",
             {{{"range", {{"start", position_json(start)}, {"end", position_json(stop)}}},
               {"text", inserted}}}}}}};
      documents.change(change, PositionEncoding::utf16);
    }
    Json chosen = Json::array();
    for (Json& item : reference_diagnostics(text, PositionEncoding::utf16)) {
      if (item["code"] != ignored) chosen.push_back(std::move(item));
    }
    // A Ctrl-Z typed early leaves few findings: then all of them.
    Json expected = chosen;
    if (chosen.size() > cap) {
      ++capped;
      expected = Json(chosen.begin(), chosen.begin() + cap);
      const std::size_t more = chosen.size() - cap;
      expected.push_back({{"range", expected.back()["range"]},
                          {"severity", 3},
                          {"source", "hextab"},
                          {"message", check::with_thousands(more) + " more findings not shown: " +
                                          "max-diagnostics is " + std::to_string(cap)}});
    }
    const Json& sent = sink.sent.back()["params"];
    ASSERT_EQ(sent["version"], round + 1);
    ASSERT_EQ(sent["diagnostics"], expected) << "round " << round;
  }
  EXPECT_GT(capped, 30);
}

INSTANTIATE_TEST_SUITE_P(DiagnosticsEdits, CappedList, ::testing::Values("", "other-byte"));

}  // namespace
}  // namespace hextab::lsp
