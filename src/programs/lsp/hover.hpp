// What the text under the cursor gives, as hextab converts it: on a word,
// the byte it gives and where that lands in the output ("byte 0x40 of
// 512"), or why it gives none; elsewhere on a line, how many bytes the line
// gives and their offsets. A firmware engineer reads offsets, not lines.
//
// The bytes are the converter's own: the text converted a block of whole
// lines at a time (a line feed ends a line read, so each block begins as
// the table's next line does), the counts kept by block while it stays, and
// the hovered line converted up to the word and past it. The 2,000,000-read
// limit and the first Ctrl-Z are summed over the blocks. The reasons are the
// checker's findings on the hovered line, and the fixes the fixer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "programs/lsp/document_text.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"
#include "table/check/text_check.hpp"
#include "table/fix/fixes.hpp"

namespace hextab::lsp {

class Server;

// The bytes each block of a document's text gives, counted as far as they
// are asked for and kept by the block's id, which names its bytes: after
// an edit only the blocks it made are counted again.
class TableBytes {
 public:
  // The text changed: the blocks it kept keep their counts.
  void forget() { last_.reset(); }

  struct Before {
    std::uint64_t bytes = 0;       // given by the text before the place
    std::uint64_t line_feeds = 0;  // before it: the place's line is this plus one
    bool ended = false;            // a Ctrl-Z before it ended the table
  };
  // What the text gives before byte `offset`, which begins a line of the
  // table (offset 0, or just after a line feed).
  Before before(const DocumentText& text, std::size_t offset);

  struct Whole {
    std::uint64_t bytes = 0;  // what hextab writes: nothing when too long
    bool too_long = false;
  };
  Whole whole(const DocumentText& text);

  // How many blocks have been converted to count them, for the tests and
  // the benchmarks.
  std::uint64_t blocks_converted() const { return blocks_converted_; }

 private:
  struct Block {
    std::uint64_t bytes = 0;
    std::uint64_t pieces = 0;  // line reads that end a piece
    std::uint64_t line_feeds = 0;
    bool ctrl_z = false;
  };
  // The counts of block `block` of `text`.
  const Block& block(const DocumentText& text, std::size_t block);
  // Drops the counts of blocks the text no longer has, when they are many.
  void drop_gone(const DocumentText& text);

  std::unordered_map<std::uint64_t, Block> counted_;  // by the block's id
  std::uint64_t blocks_converted_ = 0;
  // The place asked for last, in block `block`.
  struct Mark {
    std::size_t block = 0;
    std::size_t offset = 0;
    Before before;
  };
  std::optional<Mark> last_;
};

// The findings of one line of a document (from 1, as the checker counts
// lines), as the checker gives them for the whole text.
using LineFindings = std::function<std::vector<TextFinding>(std::uint64_t line)>;

// The findings of line `line` of `text` as check_text gives them over the
// whole text: the text is checked as far as that line's end, and at least
// its first MiB, which decides its shape and start as the whole text does.
std::vector<TextFinding> findings_on_line(const DocumentText& text, std::uint64_t line);

struct HoverText {
  std::string markdown;
  std::size_t begin = 0;  // the bytes it is about: a word, or a line's text
  std::size_t end = 0;
  // What the markdown says of the bytes: the word's or line's first byte in
  // the output (else where the next one lands), how many it gives, of how
  // many that the table gives, and a word's byte.
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::uint64_t total = 0;
  std::uint8_t byte = 0;
};

// The hover at byte `offset` of `text`, as hextab converts the text;
// nothing past the text's end. `fixes` are the document's settings, for the
// fix shown with a finding.
std::optional<HoverText> hover_at(const DocumentText& text, TableBytes& bytes, std::size_t offset,
                                  const LineFindings& findings, const FixOptions& fixes = {});

// textDocument/hover for the open documents, with the capability.
class Hovers {
 public:
  using FixOptionsOf = std::function<FixOptions(const std::string& uri)>;

  Hovers(Server& server, const DocumentStore& documents);
  void serve();
  // Where each document's fix options come from (else the defaults).
  void settle_with(FixOptionsOf options) { options_ = std::move(options); }
  // What the store's Changed is told.
  void changed(const std::string& uri, const Document* document);

  Json hover(const IncomingMessage& message);

 private:
  Server& server_;
  const DocumentStore& documents_;
  std::map<std::string, TableBytes, std::less<>> counted_;
  FixOptionsOf options_ = [](const std::string&) { return FixOptions(); };
};

}  // namespace hextab::lsp
