#include "table/text_reader.hpp"

#include <cstring>

#include "table/byte_search.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// Drops every CR that a LF follows inside [begin, end) and returns the new
// end. Text before the first such CR stays where it is.
std::uint8_t* drop_cr_before_lf(std::uint8_t* begin, std::uint8_t* end) {
  std::uint8_t* write = begin;
  const std::uint8_t* read = begin;
  while (read < end) {
    const std::uint8_t* cr = find_byte(read, end, '\r');
    const std::uint8_t* stop = cr == end ? end : cr + 1;
    const bool dropped = cr != end && stop < end && cr_is_dropped_before(*stop);
    const std::size_t keep = static_cast<std::size_t>(stop - read) - (dropped ? 1 : 0);
    if (write != read) std::memmove(write, read, keep);
    write += keep;
    read = stop;
  }
  return write;
}

}  // namespace

// The second block starts as aligned as the first.
TextReader::TextReader(ByteSource& source, std::size_t block_size, Blocks blocks)
    : source_(source),
      block_stride_(block_offset + (block_size + block_offset - 1) / block_offset * block_offset),
      buffer_(block_stride_ * (blocks == Blocks::two ? 2 : 1)),
      block_size_(block_size),
      block_count_(blocks == Blocks::two ? 2 : 1) {}

// Reads one block into `fresh`; returns its size, cut at a Ctrl-Z.
std::size_t TextReader::fill(std::uint8_t* fresh) {
  const ByteSource::Result got = source_.read(fresh, block_size_);
  if (got.error != 0) {
    failure_ = got.error;
    ended_ = true;
    return 0;
  }
  if (got.count == 0) {
    ended_ = true;
    return 0;
  }
  if (const std::uint8_t* z = find_byte(fresh, fresh + got.count, ctrl_z); z != fresh + got.count) {
    ended_ = true;
    ended_at_ctrl_z_ = true;
    const auto size = static_cast<std::size_t>(z - fresh);
    after_ctrl_z_ = {fresh + size + 1, got.count - size - 1};
    return size;
  }
  return got.count;
}

std::span<const std::uint8_t> TextReader::next() {
  // Never the block of the stretch returned last, even when a block gives
  // no text and another is read.
  const std::size_t block = (last_block_ + 1) % block_count_;
  while (!ended_) {
    std::uint8_t* begin = buffer_.data() + block * block_stride_ + block_offset;
    std::size_t size = fill(begin);
    if (failure_ != 0) return {};
    if (holding_cr_) {
      *--begin = '\r';
      ++size;
      holding_cr_ = false;
    }
    size = static_cast<std::size_t>(drop_cr_before_lf(begin, begin + size) - begin);
    // Whether a CR at the end is dropped depends on the byte after it.
    if (!ended_ && size > 0 && begin[size - 1] == '\r') {
      holding_cr_ = true;
      --size;
    }
    if (size > 0) {
      last_block_ = block;
      return {begin, size};
    }
  }
  return {};
}

}  // namespace hextab
