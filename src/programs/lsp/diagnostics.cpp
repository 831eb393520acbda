/*
 * Checks the text of each open document and turns the findings into diagnostics, which are either
 * pushed to the client or handed over when it asks. Both ways go through check(), which keeps one
 * entry for each URI and does nothing while that entry is marked current; changed() and
 * settings_changed() clear the mark. A stale entry is checked again over the text's blocks, summed
 * up as a Published value, and made into JSON only if that value differs from the last one. The
 * result number moves only when the JSON itself differs, and pull() relies on this to answer
 * "unchanged".
 */
#include "programs/lsp/diagnostics.hpp"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "programs/lsp/finding_place.hpp"
#include "programs/lsp/server.hpp"
#include "table/check/checkpointed_check.hpp"
#include "table/check/finding_codes.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

namespace {

// The protocol's DiagnosticSeverity of a finding: a warning is a Warning,
// a note an Information, as hextab-check's other formats tell them apart.
int severity_number(Severity severity) {
  return severity == Severity::warning ? 2 : 3;
}

// The parts of a text for its check: its blocks, each with its id.
std::vector<TextPart> parts_of(const DocumentText& text) {
  // The parts point at the blocks' own bytes, so they are good only while the text lives and stays
  // as it is; callers make them afresh for each use.
  std::vector<TextPart> parts(text.block_count());
  for (std::size_t b = 0; b < parts.size(); ++b) {
    const std::string_view bytes = text.block_bytes(b);
    parts[b] = {text.block_id(b),
                {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}};
  }
  return parts;
}

// A byte of a line from its 1-based column, kept within the line.
std::size_t byte_at(std::size_t begin, std::uint64_t column, std::size_t end) {
  // Column 0 is taken as the line's start; without this test, column - 1 would wrap around.
  // Otherwise, with a line from byte 40 to 42, column 2 gives byte 41 and column 9 is held at 42.
  if (column == 0) return begin;
  return static_cast<std::size_t>(std::min<std::uint64_t>(begin + (column - 1), end));
}

// The lines of a text held in blocks as the checker counts them (as
// CheckedLines does for a text held whole), found through the check's
// places, for findings in the order of the text.
class BlockLines {
 public:
  BlockLines(const DocumentText& text, const CheckpointedCheck& check,
             std::span<const TextPart> parts)
      : text_(text), check_(check), parts_(parts) {}

  // The bytes a finding is about, from its column to its end column, kept
  // within its line (the first line's after a UTF-8 byte order mark).
  ByteRange range_of(const TextFinding& finding) {
    // The place found for the finding before is handed back as the starting point, so one
    // BlockLines serves one walk in the order of the text.
    place_ = check_.place_of_line(parts_, finding.line, place_);
    const std::string_view bytes = text_.block_bytes(place_.part);
    std::size_t offset = place_.offset;
    // Columns of the first line count from after the mark: column 1 is then byte 3 of the text,
    // not byte 0.
    if (finding.line == 1 && place_.part == 0 && bytes.starts_with(utf_8_byte_order_mark)) {
      offset = utf_8_byte_order_mark.size();
    }
    const std::size_t block_begin = text_.block_begin(place_.part);
    const std::size_t line_feed = bytes.find('\n', offset);
    const std::size_t line_begin = block_begin + offset;
    // A line with no line feed after it in its block, such as the last line of a text, ends where
    // the block ends.
    const std::size_t line_end =
        block_begin + (line_feed == std::string_view::npos ? bytes.size() : line_feed);
    const std::size_t begin = byte_at(line_begin, finding.column, line_end);
    line_begin_ = line_begin;
    // An end column that lies before the column, or is 0, gives an empty range at the beginning
    // instead of a reversed one.
    return {begin, std::max(begin, byte_at(line_begin, finding.end_column, line_end))};
  }
  // Where the line of the finding range_of was last given begins.
  std::size_t line_begin() const { return line_begin_; }

 private:
  const DocumentText& text_;
  const CheckpointedCheck& check_;
  std::span<const TextPart> parts_;
  CheckpointedCheck::LinePlace place_;
  std::size_t line_begin_ = 0;
};

}  // namespace

Json diagnostic_of(const TextFinding& finding, ByteRange range, const DocumentText& text,
                   PositionEncoding encoding) {
  return {{"range", range_json(text, range, encoding)},
          {"severity", severity_number(finding.severity)},
          {"code", finding.code},
          {"source", "hextab"},
          {"message", finding.message}};
}

Json diagnostics_of(const DocumentText& text, PositionEncoding encoding, std::uint64_t* bytes) {
  const std::vector<TextPart> parts = parts_of(text);
  // A check made for this call alone, with no checkpoints from an earlier one, so the whole text
  // is walked. The same parts go to the overload below, which needs them to find the lines.
  CheckpointedCheck check;
  check.check(parts);
  if (bytes != nullptr) *bytes = check.result().bytes;
  return diagnostics_of(text, check, parts, encoding);
}

Json diagnostics_of(const DocumentText& text, const CheckpointedCheck& check,
                    std::span<const TextPart> parts, PositionEncoding encoding) {
  BlockLines lines(text, check, parts);
  Json items = Json::array();
  check.for_each_finding([&](const TextFinding& finding) {
    items.push_back(diagnostic_of(finding, lines.range_of(finding), text, encoding));
  });
  return items;
}

Diagnostics::Diagnostics(Server& server, const DocumentStore& documents)
    : server_(server), documents_(documents) {}

void Diagnostics::serve() {
  server_.capabilities()["diagnosticProvider"] = {
      {"identifier", "hextab"}, {"interFileDependencies", false}, {"workspaceDiagnostics", false}};
  server_.on_request("textDocument/diagnostic",
                     [this](const IncomingMessage& message) { return pull(message); });
}

bool Diagnostics::client_pulls() const {
  // Looked up anew at each call. A capability that is present but not an object, such as null,
  // counts as a client that does not pull.
  const Json::json_pointer where("/textDocument/diagnostic");
  const Json& capabilities = server_.client_capabilities();
  return capabilities.contains(where) && capabilities.at(where).is_object();
}

Diagnostics::Published Diagnostics::published_of(const DocumentText& text,
                                                 const CheckpointedCheck& check,
                                                 std::span<const TextPart> parts,
                                                 PositionEncoding encoding,
                                                 const DocumentSettings& settings) {
  // Two equal Published values must mean equal lists, since check() then keeps the old JSON.
  // Whatever else published_list comes to depend on has to be recorded here too, or a change in it
  // would go unnoticed.
  Published published;
  published.bytes = check.result().bytes;
  published.max_diagnostics = settings.max_diagnostics;
  published.expect_bytes = settings.expect_bytes;
  published.expect_bytes_chosen = settings.chosen("expect-bytes");
  published.byte_order_mark =
      text.substr(0, std::min(text.size(), utf_8_byte_order_mark.size())) == utf_8_byte_order_mark;
  ChosenCodes chosen(settings);
  BlockLines lines(text, check, parts);
  const auto show = [&](const TextFinding& finding) {
    const ByteRange range = lines.range_of(finding);
    published.shown.push_back({finding.code, finding.severity, finding.message,
                               text.position_of(range.begin, encoding),
                               text.position_of(range.end, encoding)});
  };
  const std::span<const FindingCode> codes = finding_codes();
  if (std::all_of(codes.begin(), codes.end(),
                  [&](const FindingCode& code) { return chosen(code.code); })) {
    // Every finding is chosen: counted by the stretch, and those past the
    // ones shown never visited.
    published.chosen = check.finding_count();
    // The cap is tested before a finding is shown, so a cap of 0 shows none, and returning false
    // ends the walk.
    check.for_each_finding([&](const TextFinding& finding) {
      if (published.shown.size() == settings.max_diagnostics) return false;
      show(finding);
      return true;
    });
    return published;
  }
  check.for_each_finding([&](const TextFinding& finding) {
    if (!chosen(finding.code)) return;
    // The count goes on past the cap while showing stops: with a cap of 2 and five findings
    // chosen, two are shown and the count ends at 5, which leaves 3 for the closing entry.
    if (published.chosen++ < settings.max_diagnostics) show(finding);
  });
  return published;
}

Diagnostics::Checked& Diagnostics::check(const std::string& uri, const Document& document) {
  // Makes an empty entry, not current, for a URI seen for the first time. The reference stays good
  // when other documents are added to the map, but not once this one is closed and erased.
  Checked& checked = checked_[uri];
  if (checked.current) return checked;
  // The text's blocks are its parts: a change walks only what it made.
  const std::vector<TextPart> parts = parts_of(document.text);
  checked.check.check(parts);
  const DocumentSettings settings = settings_(uri);
  Published made = published_of(document.text, checked.check, parts, server_.encoding(), settings);
  // Set before the comparison below, so that a change in the server's own diagnostic alone also
  // makes a new list.
  made.first = first_(uri);
  checked.current = true;
  if (checked.made && made == *checked.made) return checked;
  Json shown = Json::array();
  for (const Shown& item : made.shown) {
    shown.push_back(
        {{"range", {{"start", position_json(item.start)}, {"end", position_json(item.end)}}},
         {"severity", severity_number(item.severity)},
         {"code", item.code},
         {"source", "hextab"},
         {"message", item.message}});
  }
  Json items = published_list(std::move(shown), made.chosen, made.bytes, document.text,
                              server_.encoding(), settings);
  if (!made.first.is_null()) items.insert(items.begin(), made.first);
  // Result 0 means no list has been given yet, so even an empty first list gets a number. A
  // different Published can still give the same JSON, as when a cap of 100 becomes 200 for three
  // findings; the number then stays. The counter is shared by the documents, so one that is closed
  // and opened again does not get an old number back.
  if (checked.result == 0 || items != checked.items) {
    checked.items = std::move(items);
    checked.result = ++last_result_;
  }
  // Moved only now, since the lines above still read its findings, counts and first diagnostic.
  checked.made = std::move(made);
  return checked;
}

void Diagnostics::for_each_finding_near(const std::string& uri, const Document& document,
                                        std::size_t begin, std::size_t end,
                                        const NearFinding& visit) {
  // The entry and the parts stay in use during the walk, so the visitor must not change or close
  // this document.
  const Checked& checked = check(uri, document);
  const DocumentText& text = document.text;
  const std::vector<TextPart> parts = parts_of(text);
  const auto line_of = [&](std::size_t offset) {
    // The last block that begins at or before the offset.
    std::size_t low = 0;
    // Block low begins at or before the offset, and high is a block that begins after it or the
    // block count. With blocks that begin at 0, 100 and 250, offset 120 moves low to 1 and then
    // high to 2, and the line is sought 20 bytes into block 1.
    std::size_t high = text.block_count();
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (text.block_begin(middle) <= offset ? low : high) = middle;
    }
    return checked.check.line_at(parts, low, offset - text.block_begin(low));
  };
  BlockLines lines(text, checked.check, parts);
  // The two offsets may come in either order; the smaller one gives the first line.
  checked.check.for_each_finding_on_lines(line_of(std::min(begin, end)),
                                          line_of(std::max(begin, end)),
                                          [&](const TextFinding& finding) {
                                            const ByteRange range = lines.range_of(finding);
                                            visit(finding, range, lines.line_begin());
                                          });
}

void Diagnostics::settle_with(SettingsOf settings) {
  // Entries already current keep the list made with the old settings until settings_changed()
  // marks them stale.
  settings_ = std::move(settings);
}

void Diagnostics::settings_changed() {
  for (auto& [uri, checked] : checked_) {
    checked.current = false;
    // Dropping the summary makes the next check build the JSON again. The items and their number
    // stay, so a list that comes out the same is still "unchanged" to a client that pulls.
    checked.made.reset();
  }
  if (client_pulls()) {
    const Json::json_pointer where("/workspace/diagnostics/refreshSupport");
    const Json& capabilities = server_.client_capabilities();
    if (capabilities.contains(where) && capabilities.at(where) == true) {
      // The answer is of no use here, so the callback ignores it. A client that cannot be asked
      // gets the new list at its next pull, as its entries are already stale.
      server_.send_request("workspace/diagnostic/refresh", nullptr,
                           [](const Json*, const Json*) {});
    }
    return;
  }
  documents_.for_each(
      [this](const std::string& uri, const Document& document) { publish(uri, document); });
}

void Diagnostics::publish(const std::string& uri, const Document& document) {
  const Checked& checked = check(uri, document);
  server_.send_notification(
      "textDocument/publishDiagnostics",
      {{"uri", uri}, {"version", document.version}, {"diagnostics", checked.items}});
}

void Diagnostics::changed(const std::string& uri, const Document* document) {
  if (document == nullptr) {
    checked_.erase(uri);
    if (!client_pulls()) {
      server_.send_notification("textDocument/publishDiagnostics",
                                {{"uri", uri}, {"diagnostics", Json::array()}});
    }
    return;
  }
  const auto found = checked_.find(uri);
  // A document just opened has no entry yet; check() makes it. For a known one only the mark is
  // cleared, so its check can reuse what it holds of the unchanged blocks.
  if (found != checked_.end()) found->second.current = false;
  if (client_pulls()) return;  // checked when the client asks
  publish(uri, *document);
}

Json Diagnostics::pull(const IncomingMessage& message) {
  const Json& params = message.json.at("params");
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const Document* document = documents_.find(uri);
  if (document == nullptr) {
    // Not open: nothing is known of it but what it was.
    return {{"kind", "full"}, {"items", Json::array()}};
  }
  const Checked& checked = check(uri, *document);
  const std::string result = std::to_string(checked.result);
  const auto previous = params.find("previousResultId");
  // The document is brought up to date before the ids are compared, so "unchanged" speaks of the
  // text as it is now. The id is compared as a string: result 7 matches "7" and not the number 7.
  if (previous != params.end() && *previous == result) {
    return {{"kind", "unchanged"}, {"resultId", result}};
  }
  return {{"kind", "full"}, {"resultId", result}, {"items", checked.items}};
}

}  // namespace hextab::lsp
