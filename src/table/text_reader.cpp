#include "table/text_reader.hpp"

#include <cstring>

namespace hextab {

// The second block starts as aligned as the first.
TextReader::TextReader(ByteSource& source, std::size_t block_size, Blocks blocks)
    : source_(source),
      block_stride_(block_offset + (block_size + block_offset - 1) / block_offset * block_offset),
      buffer_(block_stride_ * (blocks == Blocks::two ? 2 : 1)),
      block_size_(block_size),
      block_count_(blocks == Blocks::two ? 2 : 1) {}

std::span<const std::uint8_t> TextReader::next() {
  // Never the block of the stretch returned last, even when a block gives
  // no text and another is read.
  const std::size_t block = (last_block_ + 1) % block_count_;
  while (!ended_) {
    std::uint8_t* const begin = buffer_.data() + block * block_stride_ + block_offset;
    // The text is made in place, from just ahead of the block when a CR
    // held back from the block before may go there.
    std::uint8_t* const start = begin - (text_.holding_cr() ? 1 : 0);
    std::uint8_t* write = start;
    const auto keep = [&write](const std::uint8_t* from, const std::uint8_t* to) {
      const auto size = static_cast<std::size_t>(to - from);
      if (write != from) std::memmove(write, from, size);
      write += size;
    };
    const ByteSource::Result got = source_.read(begin, block_size_);
    if (got.error != 0) {
      failure_ = got.error;
      ended_ = true;
      return {};
    }
    if (got.count == 0) {
      ended_ = true;
      text_.finish(keep);
    } else if (const std::uint8_t* z = text_.take(begin, begin + got.count, keep); z != nullptr) {
      ended_ = true;
      ended_at_ctrl_z_ = true;
      after_ctrl_z_ = {z + 1, static_cast<std::size_t>(begin + got.count - z - 1)};
    }
    if (write > start) {
      last_block_ = block;
      return {start, static_cast<std::size_t>(write - start)};
    }
  }
  return {};
}

}  // namespace hextab
