#include "programs/lsp/hover.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>

#include "programs/lsp/server.hpp"
#include "table/check/line_kind.hpp"
#include "table/check/table_check.hpp"
#include "table/check/word_classifier.hpp"
#include "table/fix/finding_fix.hpp"
#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the converter makes of `text` read as a table of its own.
struct Converted {
  std::uint64_t bytes = 0;
  std::uint64_t pieces = 0;  // line reads that end a piece
  bool ctrl_z = false;
  std::uint8_t last = 0;  // the last byte given, when any
};

class LastByte final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    count += size;
    if (size > 0) last = bytes[size - 1];
  }
  std::uint64_t count = 0;
  std::uint8_t last = 0;
};

Converted convert(std::string_view text) {
  HeldSource source(bytes_of(text));
  LastByte sink;
  const StreamResult read =
      convert_stream(source, sink, TextReader::block_size_for(text.size()), nullptr);
  Converted converted;
  converted.bytes = sink.count;
  converted.last = sink.last;
  // A text of one line so long that it alone passes the limit.
  converted.pieces = read.too_long ? max_line_reads : read.line_reads - 1;
  converted.ctrl_z = text.find(static_cast<char>(ctrl_z)) != std::string_view::npos;
  return converted;
}

std::string hex(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string pair(std::uint8_t byte) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", byte);
  return buffer;
}

// "byte 0x40 of 512 (64)": offsets from 0, in hex and decimal.
std::string byte_place(std::uint64_t offset, std::uint64_t total) {
  return "byte " + hex(offset) + " of " + std::to_string(total) + " (" + std::to_string(offset) +
         ")";
}

// Markdown's inline code of `text`, which may hold backticks.
std::string code_span(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  const std::string fence = shown.find('`') == std::string::npos ? "`" : "`` ";
  const std::string close = fence == "`" ? "`" : " ``";
  return fence + shown + close;
}

// The line of the table around byte `offset`: from after the line feed
// before it to its own line feed (past it: `end`), lone CRs inside.
struct TableLine {
  std::size_t begin = 0;
  std::size_t content_end = 0;  // its line feed, or the text's end; a CR before it inside
  std::size_t end = 0;
};

TableLine table_line_at(const DocumentText& text, std::size_t offset) {
  // The editor's lines end at lone CRs too: walk back over them.
  std::size_t line = text.line_of(offset);
  while (line > 0) {
    const DocumentText::Line before = text.line(line - 1);
    if (before.end - before.content_end == 1 &&
        text.substr(before.content_end, before.end) == "\r") {
      --line;
    } else {
      break;
    }
  }
  TableLine table_line;
  table_line.begin = text.line(line).begin;
  std::size_t last = text.line_of(offset);
  while (last + 1 < text.line_count()) {
    const DocumentText::Line here = text.line(last);
    if (here.end - here.content_end == 1 && text.substr(here.content_end, here.end) == "\r") {
      ++last;
    } else {
      break;
    }
  }
  const DocumentText::Line here = text.line(last);
  const bool crlf = here.end - here.content_end == 2;
  table_line.content_end = crlf ? here.content_end + 1 : here.content_end;
  table_line.end = here.end;
  if (here.end == here.content_end) table_line.content_end = here.end;  // the last line
  return table_line;
}

// The finding that is about the word at column `column` (from 1) of its
// line: a warning that begins there (before a note at the same place, as a
// long line's at the 99th character), else one whose span holds it.
const TextFinding* finding_at(const std::vector<TextFinding>& findings, std::uint64_t column) {
  const TextFinding* note = nullptr;
  for (const TextFinding& finding : findings) {
    if (finding.column != column) continue;
    if (finding.severity == Severity::warning) return &finding;
    if (note == nullptr) note = &finding;
  }
  if (note != nullptr) return note;
  for (const TextFinding& finding : findings) {
    if (finding.column < column && column < finding.end_column) return &finding;
  }
  return nullptr;
}

// The fix of `wanted`, one of the findings of a line, as --fix makes it.
std::optional<LineFix> fix_of(const std::vector<TextFinding>& findings, const TextFinding& wanted,
                              const FixOptions& options) {
  FindingFixer fixer(options);
  for (const TextFinding& finding : findings) {
    if (finding.kind != FindingKind::word || finding.stored_line.empty()) continue;
    const FindingFix fix = fixer.fix_of(finding.as_found(), finding.stored_line);
    if (&finding == &wanted) return fix.fix;
  }
  return std::nullopt;
}

// Whether a word that gives a byte can have no finding of its own: one
// clean pair (or 0x and one) on a line whose words are judged one by one up
// to it (`line_to_word`, the line to the word's end: no comment or address
// line, and no trailing comment begun), as the checker's steps tell them.
// Its reason need not be looked for.
bool clean_on_data_line(std::string_view word, std::string_view line_to_word) {
  check::WordClassifier classifier;
  classifier.begin(1, false, 0);
  for (const char c : word) classifier.add(static_cast<std::uint8_t>(c));
  classifier.end();
  check::LineKind kind;
  bool in_word = false;
  for (std::size_t at = 0; at < line_to_word.size(); ++at) {
    const auto c = static_cast<std::uint8_t>(line_to_word[at]);
    if (is_separator(c)) {
      if (in_word) kind.word_ended();
      in_word = false;
      continue;
    }
    kind.word_byte(c, !in_word, at + 1);
    in_word = true;
  }
  if (in_word) kind.word_ended();
  return classifier.clean(true) && kind.words_judged();
}

constexpr const char* after_ctrl_z =
    "It comes after the Ctrl-Z that ends the table: hextab reads no more.";

std::string finding_lines(const TextFinding& finding) {
  return "\n\n" + finding.message + " `[" + finding.code + "]`";
}

}  // namespace

const TableBytes::Block& TableBytes::block(const DocumentText& text, std::size_t block) {
  const auto [place, added] = counted_.try_emplace(text.block_id(block));
  if (added) {
    const std::string_view bytes = text.block_bytes(block);
    const Converted converted = convert(bytes);
    place->second = {converted.bytes, converted.pieces,
                     static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n')),
                     converted.ctrl_z};
    ++blocks_converted_;
  }
  return place->second;
}

void TableBytes::drop_gone(const DocumentText& text) {
  if (counted_.size() <= 2 * text.block_count() + 64) return;
  std::unordered_map<std::uint64_t, Block> kept;
  for (std::size_t b = 0; b < text.block_count(); ++b) {
    const auto found = counted_.find(text.block_id(b));
    if (found != counted_.end()) kept.insert(*found);
  }
  counted_ = std::move(kept);
}

TableBytes::Before TableBytes::before(const DocumentText& text, std::size_t offset) {
  // The blocks wholly before `offset`, and the one it is in.
  std::size_t whole_blocks = 0;
  std::size_t partial_begin = 0;
  std::string_view partial;
  text.for_each_block([&](std::string_view block) {
    if (!partial.empty()) return;
    if (partial_begin + block.size() <= offset) {
      partial_begin += block.size();
      ++whole_blocks;
    } else {
      partial = block;
    }
  });
  drop_gone(text);
  Before before;
  for (std::size_t i = 0; i < whole_blocks; ++i) {
    const Block& counts = block(text, i);
    // Line feeds after a Ctrl-Z still end the editor's lines.
    before.line_feeds += counts.line_feeds;
    if (before.ended) continue;
    before.bytes += counts.bytes;
    before.ended = counts.ctrl_z;
  }
  // Within the block, on from the line start asked for before when it is
  // not past this one: the hovers of a line and those after it cost a line.
  std::size_t from = partial_begin;
  if (last_ && last_->block == whole_blocks && last_->offset <= offset) {
    from = last_->offset;
    before.line_feeds = last_->before.line_feeds;
    before.bytes = last_->before.bytes;
    before.ended = last_->before.ended;
  }
  const std::string_view head = partial.substr(from - partial_begin, offset - from);
  before.line_feeds += static_cast<std::uint64_t>(std::count(head.begin(), head.end(), '\n'));
  if (!before.ended) {
    const Converted converted = convert(head);
    before.bytes += converted.bytes;
    before.ended = converted.ctrl_z;
  }
  last_ = Mark{whole_blocks, offset, before};
  return before;
}

TableBytes::Whole TableBytes::whole(const DocumentText& text) {
  drop_gone(text);
  Whole whole;
  std::uint64_t pieces = 0;
  for (std::size_t b = 0; b < text.block_count(); ++b) {
    const Block& counts = block(text, b);
    whole.bytes += counts.bytes;
    pieces += counts.pieces;
    if (counts.ctrl_z) break;
  }
  // Every read but the one that meets the end completes a piece.
  if (pieces >= max_line_reads) whole = {0, true};
  return whole;
}

namespace {

class OneLine final : public FindingSink {
 public:
  explicit OneLine(std::uint64_t line) : line_(line) {}
  void found(const Finding& finding) override {
    if (finding.line == line_) kept_.push_back(text_finding(finding));
  }
  std::vector<TextFinding> take() { return std::move(kept_); }

 private:
  std::uint64_t line_;
  std::vector<TextFinding> kept_;
};

// The first `size` bytes of a document's text, read where its blocks hold
// them: a check of most of a large text copies none of it.
class BlocksSource final : public ByteSource {
 public:
  BlocksSource(const DocumentText& text, std::size_t size) : left_(size) {
    text.for_each_block([this](std::string_view block) { blocks_.push_back(block); });
  }
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t count = 0;
    while (count < capacity && left_ > 0 && next_ < blocks_.size()) {
      const std::string_view block = blocks_[next_];
      const std::size_t taken = std::min({capacity - count, left_, block.size() - at_});
      std::copy_n(block.data() + at_, taken, buffer + count);
      count += taken;
      left_ -= taken;
      at_ += taken;
      if (at_ == block.size()) {
        ++next_;
        at_ = 0;
      }
    }
    return {count, 0};
  }

 private:
  std::vector<std::string_view> blocks_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
  std::size_t left_;
};

}  // namespace

std::vector<TextFinding> findings_on_line(const DocumentText& text, std::uint64_t line) {
  constexpr std::size_t shape_decided_within = std::size_t{1} << 20;
  // The end of the line: as far as its line feed, counted from the start.
  std::size_t end = 0;
  std::uint64_t line_feeds = 0;
  text.for_each_block([&](std::string_view block) {
    if (line_feeds >= line) return;
    std::size_t at = 0;
    while (line_feeds < line) {
      const std::size_t line_feed = block.find('\n', at);
      if (line_feed == std::string_view::npos) {
        at = block.size();
        break;
      }
      at = line_feed + 1;
      ++line_feeds;
    }
    end += at;
  });
  if (line_feeds < line) end = text.size();
  if (end < shape_decided_within) {
    end = std::min(text.size(), shape_decided_within);
    // To a line's end, so that the last line checked is whole.
    const std::size_t last_line = text.line_of(end);
    if (end < text.size()) end = text.line(last_line).end;
  }
  BlocksSource source(text, end);
  OneLine kept(line);
  check_table(source, kept);
  return kept.take();
}

std::optional<HoverText> hover_at(const DocumentText& text, TableBytes& bytes, std::size_t offset,
                                  const LineFindings& findings, const FixOptions& options) {
  if (offset > text.size() || text.size() == 0) return std::nullopt;
  const TableLine line = table_line_at(text, std::min(offset, text.size()));
  const TableBytes::Before before = bytes.before(text, line.begin);
  const std::uint64_t line_number = before.line_feeds + 1;
  const std::string line_text = text.substr(line.begin, line.end);
  const TableBytes::Whole whole = bytes.whole(text);
  // Columns count bytes of the line as stored, on the first line after a
  // byte order mark.
  const std::size_t shift =
      line.begin == 0 && std::string_view(line_text).starts_with(utf_8_byte_order_mark)
          ? utf_8_byte_order_mark.size()
          : 0;
  const std::size_t at = std::max(offset - line.begin, shift);
  const auto separator_at = [&](std::size_t i) {
    return i >= line.content_end - line.begin ||
           is_separator(static_cast<std::uint8_t>(line_text[i]));
  };

  HoverText hover;
  std::string why_none;
  if (whole.too_long) {
    why_none = "The table is too long: hextab writes no byte of it.";
  } else if (before.ended) {
    why_none = after_ctrl_z;
  }

  if (!separator_at(at)) {
    std::size_t word_begin = at;
    while (word_begin > shift && !separator_at(word_begin - 1)) --word_begin;
    std::size_t word_end = at;
    while (!separator_at(word_end)) ++word_end;
    hover.begin = line.begin + word_begin;
    hover.end = line.begin + word_end;
    const std::string_view word =
        std::string_view(line_text).substr(word_begin, word_end - word_begin);
    const Converted up_to = convert(std::string_view(line_text).substr(0, word_begin));
    // The separator after the word closes its pair; at the text's end, the
    // end does.
    const Converted through =
        convert(std::string_view(line_text).substr(0, std::min(word_end + 1, line_text.size())));
    const std::uint64_t column = word_begin - shift + 1;
    // The findings of the line, for the word's: the text checked as far as
    // it, unless the word cannot have one.
    const bool gives = through.bytes > up_to.bytes;
    std::vector<TextFinding> on_line;
    if (!gives ||
        !clean_on_data_line(word, std::string_view(line_text).substr(shift, word_end - shift))) {
      on_line = findings(line_number);
    }
    const TextFinding* finding = finding_at(on_line, column);
    hover.total = whole.bytes;
    hover.offset = whole.too_long ? 0 : before.bytes + (before.ended ? 0 : up_to.bytes);
    std::string& text_of = hover.markdown;
    text_of = code_span(word);
    if (!why_none.empty() || up_to.ctrl_z) {
      text_of += " gives no byte. " + (why_none.empty() ? std::string(after_ctrl_z) : why_none);
    } else if (gives) {
      hover.count = through.bytes - up_to.bytes;
      hover.byte = through.last;
      text_of += " gives " + pair(through.last) + ": " +
                 byte_place(before.bytes + up_to.bytes, whole.bytes) + ".";
    } else {
      text_of += " gives no byte; the next byte is " +
                 byte_place(before.bytes + up_to.bytes, whole.bytes) + ".";
    }
    if (finding != nullptr) {
      text_of += finding_lines(*finding);
      const std::optional<LineFix> fix = fix_of(on_line, *finding, options);
      if (fix) text_of += "\n\n`hextab-check --fix` makes it " + code_span(fix->text) + ".";
    }
    return hover;
  }

  hover.begin = line.begin + shift;
  hover.end = line.content_end;
  std::string& text_of = hover.markdown;
  text_of = "Line " + std::to_string(line_number);
  const Converted given = convert(line_text);
  hover.total = whole.bytes;
  hover.offset = whole.too_long ? 0 : before.bytes;
  if (!why_none.empty() || given.bytes == 0) {
    text_of += " gives no byte";
    text_of += why_none.empty()
                   ? "; the next byte is " + byte_place(before.bytes, whole.bytes) + "."
                   : ". " + why_none;
  } else {
    hover.count = given.bytes;
    const std::uint64_t first = before.bytes;
    const std::uint64_t last = before.bytes + given.bytes - 1;
    if (given.bytes == 1) {
      text_of += " gives 1 byte: " + byte_place(first, whole.bytes) + ".";
    } else {
      text_of += " gives " + std::to_string(given.bytes) + " bytes: " + hex(first) + ".." +
                 hex(last) + " of " + std::to_string(whole.bytes) + " (" + std::to_string(first) +
                 ".." + std::to_string(last) + ").";
    }
  }
  return hover;
}

Hovers::Hovers(Server& server, const DocumentStore& documents)
    : server_(server), documents_(documents) {}

void Hovers::serve() {
  server_.capabilities()["hoverProvider"] = true;
  server_.on_request("textDocument/hover",
                     [this](const IncomingMessage& message) { return hover(message); });
}

void Hovers::changed(const std::string& uri, const Document* document) {
  if (document == nullptr) {
    counted_.erase(uri);
    return;
  }
  const auto found = counted_.find(uri);
  if (found != counted_.end()) found->second.forget();
}

Json Hovers::hover(const IncomingMessage& message) {
  const Json& params = message.json.at("params");
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const Document* document = documents_.find(uri);
  if (document == nullptr) return nullptr;
  const DocumentText& text = document->text;
  const std::size_t offset =
      text.offset_of(position_from_json(params.at("position")), server_.encoding());
  const std::optional<HoverText> hover = hover_at(
      text, counted_[uri], offset,
      [&text](std::uint64_t line) { return findings_on_line(text, line); }, options_(uri));
  if (!hover) return nullptr;
  const Position start = text.position_of(hover->begin, server_.encoding());
  const Position end = text.position_of(hover->end, server_.encoding());
  return {{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}},
          {"range",
           {{"start", {{"line", start.line}, {"character", start.character}}},
            {"end", {{"line", end.line}, {"character", end.character}}}}}};
}

}  // namespace hextab::lsp
