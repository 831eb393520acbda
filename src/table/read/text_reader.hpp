// Reads the input as text (table_text.hpp says how), the same way on every
// platform: CR LF reads as one LF even where the pair is split between two
// reads, and nothing is read after the first Ctrl-Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "table/aligned_buffer.hpp"
#include "table/byte_source.hpp"
#include "table/table_text.hpp"

namespace hextab {

class TextReader {
 public:
  static constexpr std::size_t default_block_size = std::size_t{256} << 10;

  // The block size for a table whose bytes are known to number `table_size`
  // before it is read (a regular file): no more than it takes, so that a
  // small table is read into a few KiB instead of blocks that are mapped
  // and given back whole; in whole pages, one byte more than the table, so
  // that the first read holds all of it. A table that grows while it is
  // read is still read whole, in more reads.
  static constexpr std::size_t block_size_for(std::uint64_t table_size) {
    constexpr std::uint64_t page = 4096;
    return table_size >= default_block_size
               ? default_block_size
               : static_cast<std::size_t>((table_size + page) / page * page);
  }

  // How long a stretch of text stays valid: until the next call of next(),
  // or, with two blocks, until the call after it, so that another thread
  // may still read one stretch while the next one is read and scanned.
  enum class Blocks : std::uint8_t { one, two };

  explicit TextReader(ByteSource& source, std::size_t block_size = default_block_size,
                      Blocks blocks = Blocks::one);

  // The next stretch of text: never empty until the text has ended or a read
  // failed. Valid until the next call (see Blocks).
  std::span<const std::uint8_t> next();

  // The errno value of the read that failed, or 0.
  int failure() const { return failure_; }

  // Whether a Ctrl-Z ended the text, and the bytes after it that its block
  // held (valid until the reader goes).
  bool ended_at_ctrl_z() const { return ended_at_ctrl_z_; }
  // The last block read ended in a CR, held back from its stretch until
  // the next byte shows whether it is read.
  bool holding_cr() const { return text_.holding_cr(); }
  std::span<const std::uint8_t> after_ctrl_z() const { return after_ctrl_z_; }

  // From now on, each stretch notes where a CR was dropped before a line
  // feed, for a reader of the text that gives lines back as stored.
  void note_crlf_line_ends();
  // The offsets in `stretch` (one that next() returned, still valid) of
  // the line feeds that a dropped CR came before, in order. Valid as long
  // as the stretch.
  std::span<const std::uint32_t> crlf_line_ends(std::span<const std::uint8_t> stretch) const;

 private:
  // Blocks are read at an aligned offset; a CR held back from the block
  // before goes just ahead of it.
  static constexpr std::size_t block_offset = 64;

  ByteSource& source_;
  std::size_t block_stride_;  // from one block's start to the next one's
  AlignedBuffer buffer_;
  std::size_t block_size_;
  std::size_t block_count_;
  std::size_t last_block_ = 0;  // that the last stretch returned is in
  StoredText text_;
  bool ended_ = false;
  int failure_ = 0;
  bool ended_at_ctrl_z_ = false;
  std::span<const std::uint8_t> after_ctrl_z_;
  // Of each block's stretch, when noted.
  bool noting_crlf_ = false;
  std::unique_ptr<std::uint32_t[]> crlf_line_ends_[2];
  std::size_t crlf_room_[2] = {};
  std::size_t crlf_count_[2] = {};
  // Makes the text of `count` bytes read at `begin` from `start` on, as
  // next() does, noting its CR LF line ends: where the text ends, and the
  // Ctrl-Z that ended it, if one did.
  struct NotedText {
    const std::uint8_t* ctrl_z;
    std::uint8_t* end;
  };
  [[gnu::noinline]] NotedText take_noting_crlf(std::size_t block, std::uint8_t* begin,
                                               std::size_t count, std::uint8_t* start);
};

}  // namespace hextab
