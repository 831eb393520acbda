// The text of an open document as the editor has it, edited in place as its
// changes arrive, with its lines as the protocol counts them: a line ends at
// LF, at CR LF and at a lone CR.
//
// The text is held in blocks of whole lines of about 64 KiB (a block ends
// just after a LF, or at the text's end), each with the offsets of its
// lines. An edit rebuilds the one or two blocks it touches and the running
// totals of the blocks after them, not the whole text: a keystroke in a
// table of 192 MB copies some 64 KiB. A line never crosses blocks, so each
// line is contiguous bytes.
//
// A large text that arrived inside a message is not copied: the blocks view
// it where it lies (in memory that an owner, shared, keeps) until an edit
// gives a block bytes of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

class DocumentText {
 public:
  DocumentText() : DocumentText(std::string()) {}
  explicit DocumentText(std::string text);
  // `bytes`, viewed where they lie, in memory that `owner` keeps.
  DocumentText(std::shared_ptr<const void> owner, std::string_view bytes);

  std::size_t size() const { return block_begin_.back(); }
  // Line ends plus one: an empty text has one line, and so has "AB".
  std::size_t line_count() const { return line_ends_before_.back() + 1; }

  struct Line {
    std::size_t begin = 0;
    std::size_t content_end = 0;  // where its line end begins
    std::size_t end = 0;          // past its line end
  };
  // Line `number` (from 0, below line_count()).
  Line line(std::size_t number) const;
  // Its content, without the line end.
  std::string_view line_text(std::size_t number) const;
  // The line that byte `offset` (at most size()) is in; a line end's bytes
  // are their line's.
  std::size_t line_of(std::size_t offset) const;

  // The byte offset of a position: a line past the last is the text's end,
  // a character past its line's end that end, and one inside a character
  // that character's start.
  std::size_t offset_of(Position position, PositionEncoding encoding) const;
  // The position of a byte offset (at most size()); one inside a character
  // or a line end is that of where they begin.
  Position position_of(std::size_t offset, PositionEncoding encoding) const;

  // Replaces bytes [begin, end) (end at most size(), begin at most end).
  void replace(std::size_t begin, std::size_t end, std::string_view text);

  // Bytes [begin, end), copied: for tests and small ranges.
  std::string substr(std::size_t begin, std::size_t end) const;
  std::string to_string() const { return substr(0, size()); }

  // The blocks, in order: the whole text, in pieces that end after a LF
  // (all but the last). A block's id names its bytes: no other block, of
  // this text or another, has it, and an edit gives the blocks it rebuilds
  // new ones, so that a check of the text can tell which blocks it saw.
  std::size_t block_count() const { return blocks_.size(); }
  std::string_view block_bytes(std::size_t block) const { return blocks_[block].bytes(); }
  std::uint64_t block_id(std::size_t block) const { return blocks_[block].id; }
  std::size_t block_begin(std::size_t block) const { return block_begin_[block]; }

  // Calls `visit(std::string_view)` for each block's bytes in order: the
  // whole text, in pieces that end after a LF.
  template <typename Visit>
  void for_each_block(Visit&& visit) const {
    for (const Block& block : blocks_) visit(block.bytes());
  }

 private:
  struct Block {
    Block();
    std::uint64_t id;
    std::shared_ptr<const void> owner;  // when it views bytes it does not own
    std::string_view viewed;
    std::string own;
    // Where each line after its first begins, from the block's start: one
    // for each line end in it.
    std::vector<std::uint32_t> line_starts;

    std::string_view bytes() const { return owner ? viewed : std::string_view(own); }
  };

  // Blocks of whole lines of `bytes`: viewed where they lie when `owner`
  // keeps them, else copied.
  static void cut_into_blocks(std::string_view bytes, const std::shared_ptr<const void>& owner,
                              std::vector<Block>& blocks);
  static void index_lines(Block& block);
  void build(const std::shared_ptr<const void>& owner, std::string_view bytes);
  void total_from(std::size_t first_block);
  std::size_t block_of_offset(std::size_t offset) const;
  std::size_t block_of_line(std::size_t line) const;

  std::vector<Block> blocks_;  // never empty; only an empty text has an empty block
  // For each block, then for the text: the bytes and the line ends before it.
  std::vector<std::size_t> block_begin_;
  std::vector<std::size_t> line_ends_before_;
};

}  // namespace hextab::lsp
