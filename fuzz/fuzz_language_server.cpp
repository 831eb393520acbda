// hextab-lsp's server whole (LanguageServer), over a short session that the
// input decodes: initialize (UTF-8 offered or UTF-16 alone; diagnostics
// pushed or pulled; settings asked of the client or sent; the folder's
// hextab.toml, read again on didChangeWatchedFiles; the table's bytes on
// disk, which the editor may have decoded), didOpen of a table made from
// the input, then didChange (ranges anywhere, inside characters, past line
// ends, across CR LF; whole texts), code actions over ranges, the fix of
// all, hover, textDocument/diagnostic, didChangeConfiguration with settings
// valid and not, didClose, shutdown and exit, all framed and read in pieces
// of a size the input picks.
//
// The target keeps the document's text itself, edited by the protocol's
// rule worked out the slow way, and holds what the server sends to the
// library's own answers for that text: each diagnostics list is
// check_text's findings mapped to positions, as its settings choose them and
// cap them; the fix of all's edits give fix_table's bytes; each quick fix's
// edit gives the text with that one fix; each hover is the one a document
// opened fresh with the text gives; every range is inside the document, on
// characters of the agreed encoding; every request is answered once,
// without an error, and every message reads back as the JSON it is.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "language_server_model.hpp"
#include "lsp/lsp_test_support.hpp"
#include "programs/lsp/hover.hpp"
#include "programs/lsp/language_server.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/text_fixes.hpp"

namespace {

using namespace hextab;
using namespace hextab::lsp;
using hextab::lsp::testing::notification;
using hextab::lsp::testing::reference_lines;
using hextab::lsp::testing::request;
using namespace hextab::lsp::fuzzing;

// The one document of the session. Publishes and edits are held to exactly this URI, and its
// folder is the /work that the server is started with.
const std::string uri = "file:///work/t.hex";

// Turns the fuzzer's bytes into decisions, read in order, one byte to a choice. The bytes are
// borrowed, so the caller's buffer must outlive the object.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  // Past the end it gives 0 and stays there, so a short input still decodes to a full session:
  // each remaining choice takes its first option. Callers that must stop ask more().
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What a table is made of: each byte of the input picks one. All valid
// UTF-8, as JSON carries it.
constexpr const char* pieces[] = {"0",
                                  "1",
                                  "2",
                                  "9",
                                  "A",
                                  "B",
                                  "F",
                                  "a",
                                  "f",
                                  "x",
                                  " ",
                                  "  ",
                                  "\t",
                                  "\n",
                                  "\r",
                                  "\r\n",
                                  ",",
                                  "#",
                                  "0x",
                                  "AB ",
                                  "CD\n",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\x1A",
                                  "\xEF\xBB\xBF",
                                  "G",
                                  "\0",
                                  "12 34 56 78 9A BC DE F0 12 34 56 78 ",
                                  "12345678",
                                  "\r\r\n",
                                  ";",
                                  "0a 1b\n"};
// The table has 33 entries, so a byte of 60 picks entry 27 (60 % 33).
constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];

// Takes one input byte for each piece, so count is a number of pieces, not of bytes: a single
// piece may add up to 36 characters.
std::string text_from(Input& input, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned pick = input.byte() % piece_count;
    // Entry 27 is a lone NUL, which read as a C string would be empty, so it is built by its
    // length. The 27 is tied to the order of pieces: an entry put in before it must move this
    // number too.
    text += pick == 27 ? std::string(1, '\0') : std::string(pieces[pick]);
  }
  return text;
}

// ---- The session.

// What a request was asked of, to be held to its answer.
struct Asked {
  // The document's state is copied here when the request is written. The server runs after the
  // whole session has been decoded, when the live variables already hold the last state.
  std::string method = {};
  bool open = false;
  std::string text = {};
  Settings settings = {};
  Span range{0, 0};            // a code action's bytes, a hover's byte
  bool fix_all_alone = false;  // only: source.fixAll.hextab or source.fixAll
  std::string fix_all_kind = {};
  std::optional<std::string> previous = {};  // a pull's previousResultId
};
// A publishDiagnostics the server owes, in order.
struct Publish {
  // When false, the list owed is empty and must come without a version; the other fields are then
  // not looked at.
  bool open;
  std::string text;
  Settings settings;
  std::int64_t version;
};

// Works out from the library's findings which quick fixes the range should get, then walks the
// answer against that list. Quick fixes must come in the order of the findings; the fix of all may
// stand anywhere among them, at most once.
void check_code_actions(const Asked& asked, const Json& result, PositionEncoding encoding) {
  if (!result.is_array()) fail("code actions that are no list", result.dump());
  if (!asked.open) {
    if (!result.empty()) fail("code actions for a closed document", result.dump());
    return;
  }
  const std::string& text = asked.text;
  const Expected expected = expected_of(text, asked.settings, encoding);
  struct QuickFix {
    Json diagnostic;
    std::string fixed;  // the text with the fix
    bool preferred;     // a safe fix; an unsafe one is offered, not preferred
  };
  std::vector<QuickFix> quick_fixes;
  if (!asked.fix_all_alone) {
    for (std::size_t i = 0; i < expected.checked.findings.size(); ++i) {
      const TextFinding& finding = expected.checked.findings[i];
      const Span place = expected.places[i];
      // A finding is passed over when it has no fix, when the settings do not choose it, when its
      // line is one the decoding changed, or when it lies outside the range. Touching counts as
      // inside: a finding at bytes 6 to 8 is offered for an empty range at 8, but not for one at
      // 9.
      if (!expected.fixes[i].fix || !asked.settings.chosen(finding.code) ||
          (asked.settings.decoding && asked.settings.decoding->changed_line(finding.line)) ||
          place.begin > asked.range.end || place.end < asked.range.begin) {
        continue;
      }
      const LineFix& fix = *expected.fixes[i].fix;
      // The fix's column counts within the line as the checker numbers lines, so it is turned into
      // a byte of the whole text before anything is cut out. The end is held to the text's size.
      const std::size_t begin = column_byte(checker_line(text, finding.line), fix.column);
      const auto end =
          static_cast<std::size_t>(std::min<std::uint64_t>(begin + fix.length, text.size()));
      // A wrap is exempt from this comparison; for the other kinds, the bytes to be replaced must
      // be exactly those the fix says it replaces.
      if (text.substr(begin, end - begin) != fix.old_text && fix.kind != FixKind::wrap) {
        fail("a fix whose old text is not at its place", fix.old_text);
      }
      quick_fixes.push_back({expected.items[i], text.substr(0, begin) + fix.text + text.substr(end),
                             fix.safety() == FixSafety::safe});
    }
  }
  // Index of the next expected quick fix. Each quick fix in the answer uses one up, so after the
  // loop it also tells whether any is missing.
  std::size_t next_quick_fix = 0;
  bool fix_all_seen = false;
  for (const Json& action : result) {
    const std::string kind = action.value("kind", "");
    // The edit must name one document and that must be ours, since the lookup below takes its
    // edits by the URI.
    if (!action.contains("edit") || !action["edit"].contains("changes") ||
        action["edit"]["changes"].size() != 1 || !action["edit"]["changes"].contains(uri)) {
      fail("a code action without an edit of the document", action.dump());
    }
    const Json& edits = action["edit"]["changes"][uri];
    if (kind == "quickfix") {
      // The indexing on the next line relies on fail() not returning.
      if (next_quick_fix == quick_fixes.size()) fail("a quick fix too many", action.dump());
      const QuickFix& quick_fix = quick_fixes[next_quick_fix++];
      const std::string& fixed = quick_fix.fixed;
      if (action.at("diagnostics") != Json::array({quick_fix.diagnostic})) {
        fail("a quick fix of another finding",
             action.dump() + "\n  expected " + quick_fix.diagnostic.dump());
      }
      // With the key absent the value is null, which equals neither true nor false, so an unsafe
      // fix must say isPreferred: false outright.
      if (action.value("isPreferred", Json()) != quick_fix.preferred) {
        fail("a quick fix preferred or not as its safety is not", action.dump());
      }
      if (edits.size() != 1) fail("a quick fix of several edits", action.dump());
      // Compares the resulting texts, not the edits, so the server is free in how it words the
      // range and the new text.
      if (applied(text, edits, encoding) != fixed) {
        fail("a quick fix that makes another text",
             action.dump() + "\n  text " + Json(text).dump() + "\n  fixed " + Json(fixed).dump());
      }
    } else if (kind == asked.fix_all_kind && !fix_all_seen) {
      // A second fix of all no longer meets the condition above and falls to the last branch, as
      // does any when the request asked for quick fixes alone and the kind expected is "none".
      fix_all_seen = true;
      if (applied(text, edits, encoding) != expected.fixed) {
        fail("the fix of all makes another text than --fix", action.dump() + "\n  text " +
                                                                 Json(text).dump() + "\n  --fix " +
                                                                 Json(expected.fixed).dump());
      }
    } else {
      fail("a code action of another kind", action.dump());
    }
  }
  if (next_quick_fix != quick_fixes.size()) {
    fail("a quick fix missing", quick_fixes[next_quick_fix].diagnostic.dump() + " in " +
                                    Json(text).dump() + " for " + result.dump());
  }
  if (fix_all_seen && asked.settings.decoding) {
    fail("a fix of all of a file the editor decoded", result.dump());
  }
  // A fix of all is demanded only where fixing changes something. One offered for a text that is
  // already fixed passes too, as long as its edits leave the text as it is.
  if (!fix_all_seen && asked.fix_all_kind != "none" && !asked.settings.decoding &&
      expected.fixed != text) {
    fail("no fix of all, though --fix changes the text", Json(text).dump());
  }
}

// A hover, against the one a document opened fresh with the text gives,
// its findings check_text's over the whole text: what the server kept of
// the text before, counts and checks, must not show.
void check_hover(const Asked& asked, const Json& result, PositionEncoding encoding) {
  if (!asked.open) {
    if (!result.is_null()) fail("a hover over a closed document", result.dump());
    return;
  }
  // Both the document and the counts start empty of any history, so an answer that depends on
  // something left from an earlier edit shows up as a difference.
  const DocumentText fresh(asked.text);
  TableBytes counts;
  std::map<std::uint64_t, std::vector<TextFinding>> by_line;
  // Grouped by line because hover_at asks for findings a line at a time; within a line they keep
  // the checker's order.
  for (TextFinding& finding : check_text(bytes_of(asked.text)).findings) {
    by_line[finding.line].push_back(std::move(finding));
  }
  const std::optional<HoverText> hover = hover_at(
      fresh, counts, asked.range.begin,
      [&](std::uint64_t line) {
        const auto found = by_line.find(line);
        return found == by_line.end() ? std::vector<TextFinding>() : found->second;
      },
      asked.settings.fixes());
  // No hover is expressed as null, so the single comparison below covers both a hover too many and
  // one that is missing.
  const Json expected = hover
                            ? Json{{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}},
                                   {"range",
                                    {{"start", position_at(asked.text, hover->begin, encoding)},
                                     {"end", position_at(asked.text, hover->end, encoding)}}}}
                            : Json();
  if (result != expected) {
    fail("a hover other than a fresh document's",
         "text " + Json(asked.text).dump() + " at " + std::to_string(asked.range.begin) +
             "\n  got      " + result.dump() + "\n  expected " + expected.dump());
  }
  if (!result.is_null()) exact_range(asked.text, result.at("range"), encoding);
}

// Equality decides; the walk after it just finds the first item to print. If the server gave 2
// items and 3 were expected, the first two alike, it reports item 2, got "nothing". A null list is
// not equal to an empty one and fails as well.
void check_list(const Json& got, const Json& expected, const std::string& text) {
  if (got == expected) return;
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  fail("diagnostics other than the library's",
       "text " + Json(text).dump() + "\n  item " + std::to_string(i) + " of " +
           std::to_string(got.size()) + " (expected " + std::to_string(expected.size()) +
           ")\n  got      " + (i < got.size() ? got[i].dump() : "nothing") + "\n  expected " +
           (i < expected.size() ? expected[i].dump() : "nothing"));
}

}  // namespace

// Works in two halves. The first writes the entire client side into stream and, beside it, records
// what each request and publish should be held to. The second runs the server once over that
// stream and compares what it sent: publishes by their order, answers by their id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  // Bits 0 to 2 are the three switches below, and the bits from 3 up pick the initial settings. A
  // value of 11 (binary 1011) means UTF-8 offered, diagnostics pulled, settings not asked for, and
  // choice 1 of the family, if it has more than one.
  const unsigned flags = input.byte();
  const std::size_t read_size = 1 + input.byte() % 97;
  const bool utf8 = (flags & 1) != 0;
  const bool pulls = (flags & 2) != 0;
  const bool asked_settings = (flags & 4) != 0;
  // UTF-8 is expected whenever it is offered, even though the client lists UTF-16 first.
  const PositionEncoding encoding = utf8 ? PositionEncoding::utf8 : PositionEncoding::utf16;
  const auto& family = choices();

  Json capabilities = {
      {"general", {{"positionEncodings", utf8 ? Json{"utf-16", "utf-8"} : Json{"utf-16"}}}}};
  if (pulls) capabilities["textDocument"]["diagnostic"] = Json::object();
  if (asked_settings) capabilities["workspace"]["configuration"] = true;
  const Choice& first = family[(flags >> 3) % family.size()];
  Layer first_layer;
  // Settings that are valid in neither sense leave this layer empty, so the expected findings are
  // those without it.
  if (first.valid || first.valid_first) first_layer = first.layer;
  // One byte makes two choices: the remainder picks the configuration file, the quotient the table
  // on disk. With 4 file choices, a byte of 9 would pick file 1 and table 2.
  const unsigned files = input.byte();
  const FileChoice& file = file_choices()[files % file_choices().size()];
  const std::size_t table_file = files / file_choices().size();
  std::optional<std::string> disk_table;
  std::optional<DiskDecoding> decoding;
  // An isolated first choice shuts out the folder's file, so its layers must not count in the
  // expected settings either.
  const std::vector<Layer> file_layers = first.isolated ? std::vector<Layer>() : file.layers;
  Layer workspace;

  std::string stream;
  std::map<std::int64_t, Asked> asked;
  std::vector<Publish> publishes;
  std::int64_t id = 1;
  // Foretells the ids of the server's own requests: its answers are written before it runs, so its
  // configuration requests must be numbered 1, 2, 3 in the order the session provokes them.
  std::int64_t server_requests = 0;
  // Raised before each didOpen and didChange, so the first document goes out as version 2, and a
  // value of 1 means that none has been opened yet.
  std::int64_t version = 1;
  bool open = false;
  std::string text;

  // The settings in force at this point of the session, layered in a fixed order: the folder's
  // file, the initialization options, the workspace. The decoding belongs to an open document and
  // is left out once it is closed.
  const auto current = [&] {
    Settings now;
    now.layers = file_layers;
    now.layers.push_back(first_layer);
    now.layers.push_back(workspace);
    if (open) now.decoding = decoding;
    return now;
  };
  // Copies the state as it stands, so it must be called after the text, version, settings or open
  // flag has changed. A client that pulls is owed nothing.
  const auto owe_publish = [&] {
    if (!pulls) publishes.push_back({open, text, current(), version});
  };
  // The workspace's settings, sent or asked for and given.
  const auto give_settings = [&](const Choice& choice) {
    // Invalid settings empty the layer instead of leaving the previous one in force.
    workspace = choice.valid ? choice.layer : Layer();
    // The reply goes in right after the message that makes the server ask, so callers must write
    // that message first.
    if (asked_settings) {
      stream += framed(message_text(
          {{"jsonrpc", "2.0"}, {"id", ++server_requests}, {"result", Json::array({choice.json})}}));
    }
    if (open) owe_publish();
  };
  const auto ask = [&](const std::string& method, Json params, Asked what) {
    what.method = method;
    what.open = open;
    what.text = text;
    what.settings = current();
    // Filed under the id before the request below uses it and moves on to the next.
    asked[id] = std::move(what);
    stream += request(static_cast<int>(id++), method, std::move(params));
  };
  const auto open_document = [&](std::size_t pieces_count) {
    text = text_from(input, pieces_count);
    open = true;
    // The file's bytes are the first text's, as the input picks them, and
    // each didOpen compares its text with them.
    if (version == 1) disk_table = disk_bytes(table_file, text);
    // Each opening is judged afresh: a decoding found for an earlier didOpen must not colour this
    // one, and a comparison that finds no change leaves none.
    decoding.reset();
    if (disk_table) {
      DiskDecoding compared = compare_with_disk(*disk_table, text);
      if (compared.change != DiskDecoding::Change::none) decoding = std::move(compared);
    }
    stream += notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "hextab"}, {"version", ++version}, {"text", text}}}});
    owe_publish();
  };
  // A position of the text: lines and characters a little past the ends.
  const auto position = [&] {
    // Reads two bytes, one for the line and one for the character. The line may be one past the
    // last; the character may go 2 units past the content, so a line of 5 units gives 0 to 7.
    // Units are those of the agreed encoding, so a position can land inside a character.
    const auto lines = reference_lines(text);
    const std::size_t line = input.byte() % (lines.size() + 1);
    std::uint64_t units = 0;
    if (line < lines.size()) {
      for (std::size_t at = lines[line].begin; at < lines[line].content_end;) {
        const std::size_t length = char_length(text, at);
        units += units_of(length, encoding);
        at += length;
      }
    }
    return Json{{"line", line}, {"character", input.byte() % (units + 3)}};
  };
  const auto offset = [&](const Json& at) {
    return offset_of(text, at["line"].get<std::uint64_t>(), at["character"].get<std::uint64_t>(),
                     encoding);
  };

  stream += request(static_cast<int>(id++), "initialize",
                    {{"capabilities", capabilities}, {"initializationOptions", first.json}});
  // Only its being answered without an error is checked, so no state is recorded. The 1 is the id
  // that the line above has just used.
  asked[1] = {.method = "initialize"};
  stream += notification("initialized");
  // No document is open yet, so this owes no publish; the opening that follows brings the first.
  if (asked_settings) give_settings(family[input.byte() % family.size()]);
  open_document(input.byte() % 48);

  // At most 24 steps, which bounds the session's length; an input that runs out ends it sooner,
  // though a step already begun finishes on zeros.
  for (int step = 0; step < 24 && input.more(); ++step) {
    const unsigned op = input.byte() % 10;
    // With nothing open there is no text to change, so the editing steps open the document again.
    // The other steps still run, to test what is answered for a closed document.
    if (!open && op <= 2) {
      open_document(input.byte() % 48);
      continue;
    }
    switch (op) {
      case 0:
      case 1: {  // ranges replaced, one change after another
        Json changes = Json::array();
        const std::size_t count = 1 + input.byte() % 3;
        for (std::size_t i = 0; i < count; ++i) {
          const Json start = position();
          // Half of the changes are plain insertions, with an empty range.
          const Json end = input.byte() % 2 == 0 ? start : position();
          const std::string new_text = text_from(input, input.byte() % 6);
          changes.push_back({{"range", {{"start", start}, {"end", end}}}, {"text", new_text}});
          // Both offsets are worked out before the text is edited, and the next change's positions
          // come from the edited text. The two ends may be the wrong way round: a start at byte 7
          // and an end at 3 replace bytes 3 to 7.
          const std::size_t begin = offset(start);
          const std::size_t finish = offset(end);
          text.replace(std::min(begin, finish), std::max(begin, finish) - std::min(begin, finish),
                       new_text);
        }
        stream += notification("textDocument/didChange",
                               {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                {"contentChanges", changes}});
        // One publish for the notification, however many changes it held.
        owe_publish();
        break;
      }
      case 2: {  // the whole text
        text = text_from(input, input.byte() % 48);
        stream += notification("textDocument/didChange",
                               {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                {"contentChanges", Json::array({Json{{"text", text}}})}});
        owe_publish();
        break;
      }
      case 3:
      case 4: {  // code actions over a range, of the kinds asked
        const Json start = position();
        const Json end = position();
        Asked what;
        // The ends are put in order, as for edits, so a backward range expects the same actions as
        // a forward one.
        what.range = {std::min(offset(start), offset(end)), std::max(offset(start), offset(end))};
        what.fix_all_kind = "source.fixAll.hextab";
        // The list of diagnostics goes out empty, yet quick fixes are still expected: they must
        // follow from the range, not from what the client sends along.
        Json context = {{"diagnostics", Json::array()}};
        switch (input.byte() % 5) {
          case 1:
            context["only"] = Json::array({"quickfix"});
            what.fix_all_kind = "none";
            break;
          case 2:
            context["only"] = Json::array({"source.fixAll.hextab"});
            what.fix_all_alone = true;
            break;
          case 3:
            context["only"] = Json::array({"source.fixAll"});
            what.fix_all_alone = true;
            what.fix_all_kind = "source.fixAll";
            break;
          // The general kind "source" takes in the fix of all, which is then expected under its
          // own full name and without quick fixes.
          case 4:
            context["only"] = Json::array({"source"});
            what.fix_all_alone = true;
            break;
        }
        ask("textDocument/codeAction",
            {{"textDocument", {{"uri", uri}}},
             {"range", {{"start", start}, {"end", end}}},
             {"context", context}},
            std::move(what));
        break;
      }
      case 5: {
        const Json at = position();
        Asked what;
        what.range = {offset(at), offset(at)};
        ask("textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", at}},
            std::move(what));
        break;
      }
      case 6: {
        Asked what;
        Json params = {{"textDocument", {{"uri", uri}}}};
        if (input.byte() % 2 == 0) {
          // A guess from "0" to "7", which may or may not be an id the server has handed out.
          what.previous = std::to_string(input.byte() % 8);
          params["previousResultId"] = *what.previous;
        }
        ask("textDocument/diagnostic", params, std::move(what));
        break;
      }
      case 7:
      case 8: {
        const Choice& choice = family[input.byte() % family.size()];
        stream += notification("workspace/didChangeConfiguration",
                               {{"settings", {{"hextab", choice.json}}}});
        give_settings(choice);
        break;
      }
      case 9:
        // The reread file has the same content, but a publish is still owed if the document is
        // open.
        if (input.byte() % 2 == 0) {  // hextab.toml read again, though the same
          stream += notification(
              "workspace/didChangeWatchedFiles",
              {{"changes", Json::array({Json{{"uri", "file:///work/hextab.toml"}, {"type", 2}}})}});
          if (open) owe_publish();
        } else if (open) {
          stream += notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
          // Cleared before the publish is recorded, so that what is owed is the empty list of a
          // closed document.
          open = false;
          owe_publish();
        }
        break;
    }
  }
  // Not sent through ask(), as it concerns no document; it must still be answered, after all the
  // requests before it.
  asked[id] = {.method = "shutdown"};
  stream += request(static_cast<int>(id++), "shutdown") + notification("exit");
  // Set before the server starts, so the session is on hand whichever check fails first.
  session_log = stream;

  testing::ScriptedInput bytes(stream, {read_size});
  MessageReader reader(bytes);
  testing::RecordingSink sink;
  Disk disk(file.text, disk_table);
  std::vector<std::string> logged;
  int status = -1;
  try {
    LanguageServer server(sink, "0", [&](std::string_view line) { logged.emplace_back(line); },
                          {disk, "/work", false});
    status = server.run(reader);
  } catch (const std::exception& error) {
    fail("the server threw", error.what());
  }
  if (status != 0) fail("an exit status other than 0", std::to_string(status));
  // A logged line that starts with the name of one of these notifications counts as a failure;
  // other lines are let through.
  for (const std::string& line : logged) {
    if (line.starts_with("textDocument/") || line.starts_with("workspace/didChange") ||
        line.starts_with("initialized")) {
      fail("a notification that failed", line);
    }
  }

  std::size_t next_publish = 0;
  std::map<std::int64_t, bool> answered;
  std::map<std::string, Json> results;  // each resultId's items
  for (const Json& message : sink.sent) {
    // Written out and parsed again, a message must equal itself.
    if (Json::parse(message_text(message)) != message)
      fail("a message that reads back otherwise", message.dump());
    if (message.value("jsonrpc", "") != "2.0")
      fail("a message without its jsonrpc", message.dump());
    const std::string method = message.value("method", "");
    if (method == "textDocument/publishDiagnostics") {
      if (next_publish == publishes.size())
        fail("diagnostics published once too often", message.dump());
      const Publish& owed = publishes[next_publish++];
      const Json& params = message.at("params");
      if (params.at("uri") != uri) fail("diagnostics of another document", message.dump());
      if (!owed.open) {
        if (params.at("diagnostics") != Json::array() || params.contains("version")) {
          fail("a closed document's diagnostics", message.dump());
        }
        continue;
      }
      if (params.at("version") != owed.version)
        fail("diagnostics of another version", message.dump());
      check_list(params.at("diagnostics"),
                 expected_of(owed.text, owed.settings, encoding).published, owed.text);
      continue;
    }
    // These are the server's own messages to the client. They must be passed over here, since a
    // request carries an id and would otherwise be taken for an answer.
    if (method == "workspace/configuration" || method == "window/showMessage") continue;
    if (!method.empty()) fail("a message of another method", message.dump());
    if (!message.contains("id") || !message["id"].is_number_integer()) {
      fail("an answer without an id", message.dump());
    }
    const std::int64_t answer_id = message["id"];
    const auto found = asked.find(answer_id);
    if (found == asked.end()) fail("an answer to no request", message.dump());
    if (answered[answer_id]) fail("a request answered twice", message.dump());
    answered[answer_id] = true;
    if (message.contains("error") || !message.contains("result")) {
      fail("a request answered with an error", message.dump());
    }
    const Asked& what = found->second;
    const Json& result = message["result"];
    if (what.method == "textDocument/codeAction") {
      check_code_actions(what, result, encoding);
    } else if (what.method == "textDocument/hover") {
      check_hover(what, result, encoding);
    } else if (what.method == "textDocument/diagnostic") {
      const Json expected =
          what.open ? expected_of(what.text, what.settings, encoding).published : Json::array();
      const std::string kind = result.value("kind", "");
      // For a closed document just the items are held to an empty list; the kind is not examined
      // and no resultId is remembered.
      if (!what.open) {
        check_list(result.value("items", Json()), expected, what.text);
        continue;
      }
      const std::string result_id = result.value("resultId", "");
      if (kind == "unchanged") {
        if (!what.previous || result_id != *what.previous) {
          fail("unchanged from another result", message.dump());
        }
      } else if (kind != "full") {
        fail("a pull answered with another kind", message.dump());
      }
      if (kind == "full") check_list(result.at("items"), expected, what.text);
      // (A previousResultId guessed right is answered unchanged too.)
      const auto known = results.find(result_id);
      // An id must stand for the same diagnostics all session long. This is also what tests an
      // unchanged answer, which has no items: the list expected now must be the one its id stood
      // for earlier.
      if (known != results.end() && known->second != expected) {
        fail("a result that names other diagnostics", message.dump());
      }
      results[result_id] = expected;
    }
  }
  // The loop catches publishes that are wrong or too many; this catches those that did not come.
  if (next_publish != publishes.size()) {
    fail("diagnostics not published", std::to_string(publishes.size() - next_publish) + " owed");
  }
  for (const auto& [asked_id, what] : asked) {
    if (!answered[asked_id]) fail("a request not answered", what.method);
  }
  return 0;
}
