/*
 * Answers an editor's request for code actions with edits that fix findings in an open document. A
 * request goes through actions(), which works out the wanted kinds, then builds one quick fix for
 * each fixable finding that touches the asked range, and one action that fixes the whole document.
 * The second runs the table fixer over the full text and turns the lines it changed into small
 * edits. Those edits are kept for one document at a time, under its URI and fix options but not
 * its text, so changed() has to be called whenever the text changes.
 */
#include "programs/lsp/code_actions.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/finding_place.hpp"
#include "programs/lsp/server.hpp"
#include "table/fix/table_fix.hpp"
#include "table/fix/text_fixes.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

namespace {

constexpr std::string_view quickfix_kind = "quickfix";
constexpr std::string_view fix_all_kind = "source.fixAll.hextab";
constexpr std::string_view any_fix_all_kind = "source.fixAll";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether a kind the client asks for (`only`) takes actions of `kind`: it is
// that kind, or one it is a part of ("source" takes "source.fixAll").
bool asked_for(std::string_view asked, std::string_view kind) {
  // The index is in range: a kind that starts with `asked` without equalling it is longer. The dot
  // keeps the match to whole parts: "source.fix" does not take "source.fixAll.hextab", as an 'A'
  // follows it. An empty `asked` takes nothing.
  return kind == asked || (kind.starts_with(asked) && kind[asked.size()] == '.');
}

// Fixes made, not listed.
class UncountedFixes final : public FixSink {
 public:
  void fixed(std::span<const FixView>) override {}
  bool wants_each() const override { return false; }
};

// The spans of the text that --fix changes, each with its new bytes: of
// each changed line, the bytes between what it keeps at its start and at
// its end.
class ChangedSpans final : public LineObserver {
 public:
  // The range counts bytes of the old text, whatever earlier changes add or remove.
  struct Change {
    ByteRange old_bytes;
    std::string text;
  };

  // For "0x1,\n" becoming "0x01,\n", the first 2 bytes are kept, then the last 3 ("1,\n"), which
  // leaves the empty range at 2 and the new text "0": a pure insertion.
  void line(std::string_view old_line, std::string_view new_text) override {
    if (old_line != new_text) {
      std::size_t kept = 0;
      const std::size_t shorter = std::min(old_line.size(), new_text.size());
      while (kept < shorter && old_line[kept] == new_text[kept]) ++kept;
      std::size_t kept_at_end = 0;
      // Bytes already kept at the start are not counted again at the end. For "aa" becoming "aaa",
      // both old bytes are kept at the start, and without this limit the range would end before it
      // begins.
      while (kept_at_end < shorter - kept && old_line[old_line.size() - 1 - kept_at_end] ==
                                                 new_text[new_text.size() - 1 - kept_at_end]) {
        ++kept_at_end;
      }
      changes.push_back({{offset_ + kept, offset_ + old_line.size() - kept_at_end},
                         std::string(new_text.substr(kept, new_text.size() - kept - kept_at_end))});
    }
    // Advances for unchanged lines too, by the old length: later offsets are right only if every
    // old byte passes through here or unchanged_part(), in order.
    offset_ += old_line.size();
  }
  void unchanged_part(std::string_view part, bool) override { offset_ += part.size(); }
  void reencoded() override { whole = true; }

  std::vector<Change> changes;
  bool whole = false;  // every byte changes

 private:
  std::size_t offset_ = 0;
};

// A change whose ends fall inside a character or a line end (CR LF) that
// it keeps, widened to the whole of them: a position names no byte in
// between.
void widen_to_positions(const DocumentText& text, const std::string& whole,
                        PositionEncoding encoding, ChangedSpans::Change& change) {
  // An offset that a position can name survives the trip to a position and back; one inside a
  // character or a line end comes back different.
  const auto stands = [&](std::size_t offset) {
    return text.offset_of(text.position_of(offset, encoding), encoding) == offset;
  };
  // Each byte taken into the range is also put into the new text, so the result of the edit stays
  // the same.
  while (change.old_bytes.begin > 0 && !stands(change.old_bytes.begin)) {
    --change.old_bytes.begin;
    change.text.insert(change.text.begin(), whole[change.old_bytes.begin]);
  }
  // When "x\r\n" becomes "x\n", the change is bytes 1 to 2 with no new text, ending between CR and
  // LF. The end moves to 3 and the new text becomes "\n".
  while (change.old_bytes.end < whole.size() && !stands(change.old_bytes.end)) {
    change.text.push_back(whole[change.old_bytes.end]);
    ++change.old_bytes.end;
  }
}

Json text_edit(const DocumentText& text, ByteRange range, std::string new_text,
               PositionEncoding encoding) {
  return {{"range", range_json(text, range, encoding)}, {"newText", std::move(new_text)}};
}

std::string fix_title(const TextFinding& finding, const LineFix& fix) {
  std::string title = "Fix " + std::string(finding.code) + ": ";
  if (fix.kind == FixKind::wrap) {
    // A last line without a line end counts as well: "a\nb" and "a\nb\n" both give 2.
    const auto lines = std::count(fix.text.begin(), fix.text.end(), '\n') +
                       (fix.text.empty() || fix.text.back() != '\n' ? 1 : 0);
    return title + "wrap the line into " + std::to_string(lines) + " lines";
  }
  if (fix.safety() == FixSafety::unsafe) {
    // A deletion, of a line's text and its line end, or of a comment.
    std::string_view deleted = fix.old_text;
    // The old text of a deleted line includes its line end, which would break the title in two.
    if (fix.kind == FixKind::delete_line) deleted.remove_suffix(stored_line_end_size(deleted));
    return title + "delete '" + std::string(deleted) + "' (unsafe)";
  }
  return title + "'" + fix.old_text + "' -> '" + fix.text + "'";
}

}  // namespace

// `place` is where the finding is shown and `span` the bytes that the fix replaces; the two may
// differ. The diagnostic is built again from the finding, so that the editor can tie the action to
// it.
Json quick_fix_action(const std::string& uri, const TextFinding& finding, ByteRange place,
                      ByteRange span, const LineFix& fix, const DocumentText& text,
                      PositionEncoding encoding) {
  return {
      {"title", fix_title(finding, fix)},
      {"kind", quickfix_kind},
      // An unsafe fix is offered, never preferred.
      {"isPreferred", fix.safety() == FixSafety::safe},
      {"diagnostics", Json::array({diagnostic_of(finding, place, text, encoding)})},
      {"edit", {{"changes", {{uri, Json::array({text_edit(text, span, fix.text, encoding)})}}}}}};
}

Json fix_all_edits(const DocumentText& text, PositionEncoding encoding, const FixOptions& options) {
  const std::string whole = text.to_string();
  // The source reads through a view of `whole`, which must stay alive and unchanged until the
  // fixer is done.
  HeldSource source(bytes_of(whole));
  HeldBytes fixed;
  UncountedFixes fixes;
  ChangedSpans spans;
  const FixResult result =
      fix_table(source, fixed, fixes, &spans, TextReader::default_block_size, options);
  Json edits = Json::array();
  // An empty array stands for a failed read as well as for nothing to fix; actions() then offers
  // no action.
  if (result.read_error != 0 || !result.changed) return edits;
  // After a change of encoding the single spans no longer describe the difference, so one edit
  // replaces the full text.
  if (spans.whole) {
    edits.push_back(text_edit(text, {0, whole.size()},
                              std::string(fixed.held.begin(), fixed.held.end()), encoding));
    return edits;
  }
  for (ChangedSpans::Change& change : spans.changes) {
    widen_to_positions(text, whole, encoding, change);
    edits.push_back(text_edit(text, change.old_bytes, std::move(change.text), encoding));
  }
  return edits;
}

CodeActions::CodeActions(Server& server, const DocumentStore& documents, Diagnostics& diagnostics,
                         SettingsOf settings)
    : server_(server),
      documents_(documents),
      diagnostics_(diagnostics),
      settings_(std::move(settings)) {}

// No resolve step is announced because each action is sent with its edit already in it. The
// handler captures this object, which must outlive the server's use of it.
void CodeActions::serve() {
  server_.capabilities()["codeActionProvider"] = {
      {"codeActionKinds", {quickfix_kind, fix_all_kind}}, {"resolveProvider", false}};
  server_.on_request("textDocument/codeAction",
                     [this](const IncomingMessage& message) { return actions(message); });
}

// Without this, known() would go on returning edits whose ranges belong to the earlier text.
void CodeActions::changed(const std::string& uri) {
  if (known_ && known_->uri == uri) known_.reset();
}

// Another document or other fix options replace the one entry, so the reference holds only until
// the next such call or changed().
CodeActions::Known& CodeActions::known(const std::string& uri, const FixOptions& options) {
  if (known_ && known_->uri == uri && known_->options == options) return *known_;
  known_ = Known();  // not emplace(): clang 14 judges Known before its defaults are read
  known_->uri = uri;
  known_->options = options;
  return *known_;
}

Json CodeActions::actions(const IncomingMessage& message) {
  const Json& params = message.json.at("params");
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  Json actions = Json::array();
  const Document* document = documents_.find(uri);
  if (document == nullptr) return actions;
  const PositionEncoding encoding = server_.encoding();
  const DocumentText& text = document->text;

  bool quick_fixes = true;
  bool fix_all = true;
  std::string_view fix_all_named = fix_all_kind;
  const Json context = params.value("context", Json::object());
  if (const auto only = context.find("only"); only != context.end() && only->is_array()) {
    // A list of kinds starts from nothing: an empty one yields no actions, while a missing one
    // leaves both sorts on.
    quick_fixes = fix_all = false;
    for (const Json& kind : *only) {
      if (!kind.is_string()) continue;
      const std::string_view asked = kind.get_ref<const std::string&>();
      quick_fixes = quick_fixes || asked_for(asked, quickfix_kind);
      fix_all = fix_all || asked_for(asked, fix_all_kind);
      // A client that asks for exactly "source.fixAll" gets the action under that name; one that
      // asks for "source" gets the longer name.
      if (asked == any_fix_all_kind) fix_all_named = any_fix_all_kind;
    }
  }
  const DocumentSettings settings = settings_(uri);

  if (quick_fixes) {
    const Json& range = params.at("range");
    const std::size_t asked_begin = text.offset_of(position_from_json(range.at("start")), encoding);
    const std::size_t asked_end = text.offset_of(position_from_json(range.at("end")), encoding);
    // The findings of the asked lines alone, each line's from its first: a
    // finding's fix depends on its line and on the findings before it there.
    FindingFixer fixer(settings.fixes);
    diagnostics_.for_each_finding_near(
        uri, *document, asked_begin, asked_end,
        [&](const TextFinding& finding, ByteRange place, std::size_t line_begin) {
          // Findings past the last line have no line to fix.
          if (!has_line_fix(finding.kind) || finding.stored_line.empty()) return;
          // Runs before the tests below, because the fixer carries what earlier findings on the
          // line did. Skipping a finding that is not chosen, or outside the range, could change
          // the fix of a later one.
          const FindingFix fixed = fixer.fix_of(finding.as_found(), finding.stored_line);
          if (!fixed.fix || !settings.chosen(finding.code) || left_alone_(uri, finding.line)) {
            return;
          }
          // The asked range may come reversed. Touching is enough: with the cursor at 10, a
          // finding over bytes 6 to 10 is still offered.
          if (place.begin > std::max(asked_begin, asked_end) ||
              place.end < std::min(asked_begin, asked_end)) {
            return;
          }
          const LineFix& fix = *fixed.fix;
          // Columns count from 1, and 0 is taken as the line's start. With the line at 40, column
          // 5 and length 3, the span is 44 to 47; both ends are held within the text.
          const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(
              line_begin + (fix.column == 0 ? 0 : fix.column - 1), text.size()));
          const ByteRange span = {from, static_cast<std::size_t>(std::min<std::uint64_t>(
                                            from + fix.length, text.size()))};
          actions.push_back(quick_fix_action(uri, finding, place, span, fix, text, encoding));
        });
  }
  if (fix_all && !whole_left_alone_(uri)) {
    Known& document_known = known(uri, settings.fixes);
    // An empty result is kept too, so a document with nothing to fix is not run through the fixer
    // at every request.
    if (!document_known.fix_all) {
      document_known.fix_all = fix_all_edits(text, encoding, settings.fixes);
    }
    if (!document_known.fix_all->empty()) {
      actions.push_back({{"title", "Fix all hextab findings that have a fix"},
                         {"kind", fix_all_named},
                         {"edit", {{"changes", {{uri, *document_known.fix_all}}}}}});
    }
  }
  return actions;
}

}  // namespace hextab::lsp
