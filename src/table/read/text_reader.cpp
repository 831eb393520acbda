#include "table/read/text_reader.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace hextab {

void TextReader::note_crlf_line_ends() {
  noting_crlf_ = true;
}

std::span<const std::uint32_t> TextReader::crlf_line_ends(
    std::span<const std::uint8_t> stretch) const {
  if (!noting_crlf_) return {};
  const auto block = static_cast<std::size_t>(stretch.data() - buffer_.data()) / block_stride_;
  return {crlf_line_ends_[block].get(), crlf_count_[block]};
}

// Out of line, so that the converter's own path keeps its registers.
TextReader::NotedText TextReader::take_noting_crlf(std::size_t block, std::uint8_t* begin,
                                                   std::size_t count, std::uint8_t* start) {
  std::uint8_t* write = start;
  // The stretch holds these bytes and a CR held back from the block before:
  // at most one line feed in two bytes of it. Sized as the reads come, so
  // that a small table takes no more memory than it needs.
  if (const std::size_t most = count / 2 + 1; crlf_room_[block] < most) {
    crlf_room_[block] = std::max(most, std::min(2 * crlf_room_[block], block_size_ / 2 + 1));
    crlf_line_ends_[block] = std::make_unique_for_overwrite<std::uint32_t[]>(crlf_room_[block]);
  }
  std::uint32_t* noted = crlf_line_ends_[block].get();
  const bool cr_held = text_.holding_cr();
  // A run of text begins at a line feed that lost its CR just after the
  // CR, or at the block's start when the CR held back was dropped.
  const std::uint8_t* z =
      text_.take(begin, begin + count, [&](const std::uint8_t* from, const std::uint8_t* to) {
        if (*from == '\n' && (from != begin || cr_held)) {
          *noted++ = static_cast<std::uint32_t>(write - start);
        }
        const auto size = static_cast<std::size_t>(to - from);
        if (write != from) std::memmove(write, from, size);
        write += size;
      });
  crlf_count_[block] = static_cast<std::size_t>(noted - crlf_line_ends_[block].get());
  return {z, write};
}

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
    const std::uint8_t* z = nullptr;
    crlf_count_[block] = 0;
    if (got.count == 0) {
      ended_ = true;
      text_.finish(keep);
    } else if (noting_crlf_) {
      const NotedText noted = take_noting_crlf(block, begin, got.count, start);
      z = noted.ctrl_z;
      write = noted.end;
    } else {
      z = text_.take(begin, begin + got.count, keep);
    }
    if (z != nullptr) {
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
