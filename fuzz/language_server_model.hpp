// The language server's fuzz target's answers, worked out without the
// server: the document's text edited by the protocol's rule one character
// at a time, positions and ranges of it in either encoding, the settings a
// session may give and what they mean, and each text's diagnostics, fixes
// and fixed bytes from the library (check_text, fixes_of, fix_table).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/lsp_test_support.hpp"
#include "programs/config/discovery.hpp"
#include "programs/lsp/disk_bytes.hpp"
#include "programs/lsp/document_settings.hpp"
#include "programs/lsp/positions.hpp"
#include "table/byte_sink.hpp"
#include "table/check/finding_text.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/table_fix.hpp"
#include "table/fix/text_fixes.hpp"

namespace hextab::lsp::fuzzing {

using hextab::lsp::testing::reference_lines;

inline std::string session_log;  // the messages sent, for the report of a fault

[[noreturn]] inline void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s\n  %s\nsession:\n%s\n", what.c_str(), detail.substr(0, 2000).c_str(),
               session_log.substr(0, 20000).c_str());
  std::abort();
}

// ---- The document's text, by the protocol's rule, one character at a time.

inline std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
inline std::uint64_t units_of(std::size_t length, PositionEncoding encoding) {
  return encoding == PositionEncoding::utf8 ? length : length == 4 ? 2 : 1;
}

// The byte of a position as a client means it: a line past the last is the
// text's end, a character past the line's end that end, one inside a
// character that character's start.
inline std::size_t offset_of(const std::string& text, std::uint64_t line, std::uint64_t character,
                             PositionEncoding encoding) {
  const auto lines = reference_lines(text);
  if (line >= lines.size()) return text.size();
  const testing::ReferenceLine& bounds = lines[static_cast<std::size_t>(line)];
  std::size_t at = bounds.begin;
  std::uint64_t units = 0;
  while (at < bounds.content_end) {
    const std::size_t length = char_length(text, at);
    if (units + units_of(length, encoding) > character) break;
    units += units_of(length, encoding);
    at += length;
  }
  return at;
}

// The position of a byte: inside a character or a line end, where they
// begin.
inline Json position_at(const std::string& text, std::size_t offset, PositionEncoding encoding) {
  const auto lines = reference_lines(text);
  std::size_t line = 0;
  while (line + 1 < lines.size() && lines[line].end <= offset) ++line;
  std::uint64_t units = 0;
  for (std::size_t at = lines[line].begin; at < std::min(offset, lines[line].content_end);) {
    const std::size_t length = char_length(text, at);
    if (at + length > offset) break;
    units += units_of(length, encoding);
    at += length;
  }
  return {{"line", line}, {"character", units}};
}

// The byte a position the server sent names exactly: on a line of the
// text, on a character's first unit, at most at the line's end.
inline std::size_t exact_offset(const std::string& text, const Json& position,
                                PositionEncoding encoding) {
  if (!position.is_object() || !position.contains("line") || !position.contains("character") ||
      !position["line"].is_number_unsigned() || !position["character"].is_number_unsigned()) {
    fail("a position that is no position", position.dump());
  }
  const auto lines = reference_lines(text);
  const auto line = position["line"].get<std::uint64_t>();
  const auto character = position["character"].get<std::uint64_t>();
  if (line >= lines.size()) fail("a position past the document's last line", position.dump());
  const testing::ReferenceLine& bounds = lines[static_cast<std::size_t>(line)];
  std::size_t at = bounds.begin;
  std::uint64_t units = 0;
  while (units < character && at < bounds.content_end) {
    const std::size_t length = char_length(text, at);
    units += units_of(length, encoding);
    at += length;
  }
  if (units != character)
    fail("a position past its line's end or inside a character",
         position.dump() + " in " + Json(text).dump());
  return at;
}

struct Span {
  std::size_t begin, end;
};
inline Span exact_range(const std::string& text, const Json& range, PositionEncoding encoding) {
  if (!range.is_object() || !range.contains("start") || !range.contains("end")) {
    fail("a range that is no range", range.dump());
  }
  const Span span{exact_offset(text, range["start"], encoding),
                  exact_offset(text, range["end"], encoding)};
  if (span.begin > span.end) fail("a range that ends before it starts", range.dump());
  return span;
}

// `edits` (TextEdits) applied to `text`: none overlapping another.
inline std::string applied(const std::string& text, const Json& edits, PositionEncoding encoding) {
  if (!edits.is_array()) fail("edits that are no list", edits.dump());
  std::vector<std::pair<Span, std::string>> spans;
  for (const Json& edit : edits) {
    if (!edit.contains("newText") || !edit["newText"].is_string()) {
      fail("an edit without its new text", edit.dump());
    }
    spans.emplace_back(exact_range(text, edit.at("range"), encoding), edit["newText"]);
  }
  std::sort(spans.begin(), spans.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  std::string result;
  std::size_t at = 0;
  for (const auto& [span, new_text] : spans) {
    if (span.begin < at) fail("edits that overlap", edits.dump());
    result += text.substr(at, span.begin - at) + new_text;
    at = span.end;
  }
  return result + text.substr(at);
}

// ---- The settings: a layer given by the client, and what it means.

struct Layer {
  std::optional<std::vector<std::string>> select = {};
  std::vector<std::string> ignore = {};
  std::optional<std::size_t> max = {};
  std::optional<WordOrder> words = {};
  std::optional<std::uint64_t> expect = {};
  std::optional<bool> unsafe = {};
};
struct Choice {
  Json json;
  bool valid;               // as workspace settings
  bool valid_first = true;  // as initializationOptions, when valid is not
  Layer layer;
  bool isolated = false;  // hextab.toml is not read
};
inline const std::vector<Choice>& choices() {
  using Codes = std::vector<std::string>;
  static const std::vector<Choice> all = {
      {nullptr, true, true, {}},
      {Json::object(), true, true, {}},
      {{{"select", {"lower-case", "digit-run"}}},
       true,
       true,
       {.select = Codes{"lower-case", "digit-run"}}},
      {{{"ignore", {"lower-case", "long-line"}}},
       true,
       true,
       {.ignore = {"lower-case", "long-line"}}},
      {{{"select", {"long-line", "no-final-line-feed", "expect-bytes", "non-ascii"}},
        {"ignore", {"long-line"}}},
       true,
       true,
       {.select = Codes{"long-line", "no-final-line-feed", "expect-bytes", "non-ascii"},
        .ignore = {"long-line"}}},
      {{{"max-diagnostics", 1}}, true, true, {.max = 1}},
      {{{"max-diagnostics", 0}}, true, true, {.max = 0}},
      {{{"words", "little"}}, true, true, {.words = WordOrder::little}},
      {{{"words", "big"}, {"expect-bytes", 3}}, true, true, {.words = WordOrder::big, .expect = 3}},
      {{{"expect-bytes", 0}, {"max-diagnostics", 2}}, true, true, {.max = 2, .expect = 0}},
      {{{"isolated", true}}, false, true, {}, true},
      {{{"max-diagnostics", -1}}, false, false, {}},
      {{{"select", "lower-case"}}, false, false, {}},
      {{{"words", "middle"}}, false, false, {}},
      {"lower-case", false, false, {}},
      {{{"no-such-key", true}}, false, false, {}},
      {{{"select", {"no-such-code"}}}, false, false, {}},
      {{{"expect-bytes", "many"}}, false, false, {}},
      {{{"unsafe-fixes", true}}, true, true, {.unsafe = true}},
      {{{"unsafe-fixes", false}, {"words", "little"}},
       true,
       true,
       {.words = WordOrder::little, .unsafe = false}},
      {{{"unsafe-fixes", "yes"}}, false, false, {}},
  };
  return all;
}

// The hextab.toml of the document's folder, and its layers: its top's,
// then those of its [[per-file]] sections for t.hex.
struct FileChoice {
  const char* text;  // nothing: no file
  std::vector<Layer> layers;
};
inline const std::vector<FileChoice>& file_choices() {
  using Codes = std::vector<std::string>;
  static const std::vector<FileChoice> all = {
      {nullptr, {}},
      {"select = [\"lower-case\", \"comma\"]\n", {{.select = Codes{"lower-case", "comma"}}}},
      {"ignore = [\"non-ascii\"]\nexpect-bytes = 1\n", {{.ignore = {"non-ascii"}, .expect = 1}}},
      {"words = \"little\"\n", {{.words = WordOrder::little}}},
      {"ignore = [\"comma\"]\n[[per-file]]\nfiles = [\"*.hex\"]\nselect = [\"lower-case\", "
       "\"comma\", \"expect-bytes\"]\nexpect-bytes = 2\n",
       {{.ignore = {"comma"}},
        {.select = Codes{"lower-case", "comma", "expect-bytes"}, .expect = 2}}},
      {"[[per-file]]\nfiles = [\"other/*.hex\"]\nselect = [\"comma\"]\n", {}},
      {"select = 3\n", {}},
      {"select = [\n", {}},
      {"no-such-key = 1\n", {}},
  };
  return all;
}

// The folder's files: hextab.toml, and the table's bytes as the file has
// them, each when there is one.
class Disk final : public config::FileSystem {
 public:
  Disk(const char* settings, std::optional<std::string> table)
      : settings_(settings), table_(std::move(table)) {}
  int read(const std::string& name, std::string& text) override {
    if (settings_ != nullptr && name == "/work/hextab.toml") {
      text = settings_;
    } else if (table_ && name == "/work/t.hex") {
      text = *table_;
    } else {
      return ENOENT;
    }
    return 0;
  }
  bool exists(const std::string& name) override {
    std::string text;
    return read(name, text) == 0;
  }

 private:
  const char* settings_;
  std::optional<std::string> table_;
};

// The file's bytes for the editor's text the input picks: none, the same
// bytes, a byte order mark the editor hid, or the bytes of a code page the
// editor decoded as UTF-8 (é and € as Windows-1252 has them).
inline std::optional<std::string> disk_bytes(std::size_t pick, const std::string& text) {
  switch (pick % 4) {
    case 1:
      return text;
    case 2:
      return "\xEF\xBB\xBF" + text;
    case 3: {
      std::string bytes;
      for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\xC3\xA9") == 0) {
          bytes += '\xE9';
          at += 1;
        } else if (text.compare(at, 3, "\xE2\x82\xAC") == 0) {
          bytes += '\x80';
          at += 2;
        } else {
          bytes += text[at];
        }
      }
      return bytes;
    }
    default:
      return std::nullopt;
  }
}

struct Settings {
  std::vector<Layer> layers;  // hextab.toml's, initializationOptions', the workspace's
  // How the editor's text differs from the file's bytes, when it does.
  std::optional<DiskDecoding> decoding;

  bool chosen(std::string_view code) const {
    bool enabled = true;
    for (const Layer& layer : layers) {
      if (layer.select) enabled = std::count(layer.select->begin(), layer.select->end(), code) > 0;
      if (std::count(layer.ignore.begin(), layer.ignore.end(), code) > 0) enabled = false;
    }
    return enabled;
  }
  template <typename T>
  std::optional<T> last(std::optional<T> Layer::*field) const {
    std::optional<T> value;
    for (const Layer& layer : layers) {
      if (layer.*field) value = layer.*field;
    }
    return value;
  }
  FixOptions fixes() const {
    FixOptions options;
    options.words = last(&Layer::words).value_or(WordOrder::unsplit);
    options.unsafe = last(&Layer::unsafe).value_or(false);
    return options;
  }
};

// ---- What the library says of a text.

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bytes of a line as the checker counts lines (from 1, at line feeds;
// the first after a byte order mark) and of a column of it (from 1), kept
// within the line.
struct CheckerLine {
  std::size_t begin, end;
};
inline CheckerLine checker_line(const std::string& text, std::uint64_t line) {
  std::size_t begin = 0;
  for (std::uint64_t n = 1; n < line; ++n) {
    const std::size_t line_feed = text.find('\n', begin);
    if (line_feed == std::string::npos) return {text.size(), text.size()};
    begin = line_feed + 1;
  }
  if (begin == 0 && text.starts_with("\xEF\xBB\xBF")) begin = 3;
  return {begin, std::min(text.find('\n', begin), text.size())};
}
inline std::size_t column_byte(CheckerLine line, std::uint64_t column) {
  return column == 0
             ? line.begin
             : static_cast<std::size_t>(std::min<std::uint64_t>(line.begin + column - 1, line.end));
}

struct Expected {
  TextCheck checked;
  std::vector<FindingFix> fixes;
  std::vector<Json> items;         // each finding's diagnostic
  std::vector<Span> places;        // and its bytes
  Json published = Json::array();  // the list the settings give
  std::string fixed;               // what --fix writes
};

inline Json diagnostic(const std::string& text, const TextFinding& finding, Span place,
                       PositionEncoding encoding) {
  return {{"range",
           {{"start", position_at(text, place.begin, encoding)},
            {"end", position_at(text, place.end, encoding)}}},
          {"severity", finding.severity == Severity::warning ? 2 : 3},
          {"code", finding.code},
          {"source", "hextab"},
          {"message", finding.message}};
}

inline Expected expected_of(const std::string& text, const Settings& settings,
                            PositionEncoding encoding) {
  Expected expected;
  expected.checked = check_text(bytes_of(text));
  expected.fixes = fixes_of(expected.checked, settings.fixes());
  Json chosen = Json::array();
  for (const TextFinding& finding : expected.checked.findings) {
    const CheckerLine line = checker_line(text, finding.line);
    const std::size_t begin = column_byte(line, finding.column);
    const Span place{begin, std::max(begin, column_byte(line, finding.end_column))};
    expected.places.push_back(place);
    expected.items.push_back(diagnostic(text, finding, place, encoding));
    if (settings.chosen(finding.code)) chosen.push_back(expected.items.back());
  }
  const std::uint64_t bytes = expected.checked.result.bytes;
  if (const auto expect = settings.last(&Layer::expect);
      expect && *expect != bytes && settings.chosen("expect-bytes")) {
    const std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    chosen.push_back({{"range",
                       {{"start", position_at(text, start, encoding)},
                        {"end", position_at(text, start, encoding)}}},
                      {"severity", 2},
                      {"code", "expect-bytes"},
                      {"source", "hextab"},
                      {"message", check::wrong_byte_count(bytes, *expect)}});
  }
  const std::size_t max = settings.last(&Layer::max).value_or(default_max_diagnostics);
  if (chosen.size() > max) {
    const std::size_t more = chosen.size() - max;
    Json shown(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(max));
    const Json range = max == 0 ? Json{{"start", position_at(text, 0, encoding)},
                                       {"end", position_at(text, 0, encoding)}}
                                : shown.back()["range"];
    shown.push_back({{"range", range},
                     {"severity", 3},
                     {"source", "hextab"},
                     {"message", check::with_thousands(more) +
                                     (more == 1 ? " more finding" : " more findings") +
                                     " not shown: max-diagnostics is " + std::to_string(max)}});
    chosen = std::move(shown);
  }
  if (settings.decoding) chosen.insert(chosen.begin(), decoding_diagnostic(*settings.decoding));
  expected.published = std::move(chosen);

  HeldSource source(bytes_of(text));
  HeldBytes fixed;
  class Uncounted final : public FixSink {
    void fixed(std::span<const FixView>) override {}
    bool wants_each() const override { return false; }
  } fixes;
  fix_table(source, fixed, fixes, nullptr, TextReader::default_block_size, settings.fixes());
  expected.fixed.assign(fixed.held.begin(), fixed.held.end());
  return expected;
}

}  // namespace hextab::lsp::fuzzing
