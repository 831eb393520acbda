#include "text_reader.hpp"

#include <cstring>

namespace hextab {
namespace {

constexpr std::uint8_t ctrl_z = 0x1A;

// Drops every CR that a LF follows inside [begin, end) and returns the new
// end. Text before the first such CR stays where it is.
std::uint8_t* drop_cr_before_lf(std::uint8_t* begin, std::uint8_t* end) {
  std::uint8_t* write = begin;
  const std::uint8_t* read = begin;
  while (read < end) {
    const auto* cr =
        static_cast<const std::uint8_t*>(std::memchr(read, '\r', static_cast<std::size_t>(end - read)));
    const std::uint8_t* stop = cr == nullptr ? end : cr + 1;
    const bool dropped = cr != nullptr && stop < end && *stop == '\n';
    const std::size_t keep = static_cast<std::size_t>(stop - read) - (dropped ? 1 : 0);
    if (write != read) std::memmove(write, read, keep);
    write += keep;
    read = stop;
  }
  return write;
}

}  // namespace

TextReader::TextReader(ByteSource& source, std::size_t block_size)
    : source_(source), buffer_(block_size + 1), block_size_(block_size) {}

// Reads one block after `start` bytes already in the buffer; returns the
// bytes now held, cut at a Ctrl-Z.
std::size_t TextReader::fill(std::size_t start) {
  const ByteSource::Result got = source_.read(buffer_.data() + start, block_size_);
  if (got.error != 0) {
    failure_ = got.error;
    ended_ = true;
    return 0;
  }
  if (got.count == 0) {
    ended_ = true;
    return start;
  }
  std::uint8_t* fresh = buffer_.data() + start;
  if (const void* z = std::memchr(fresh, ctrl_z, got.count)) {
    ended_ = true;
    return start + static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - fresh);
  }
  return start + got.count;
}

std::span<const std::uint8_t> TextReader::next() {
  while (!ended_) {
    std::size_t held = 0;
    if (holding_cr_) {
      buffer_[0] = '\r';
      held = 1;
      holding_cr_ = false;
    }
    std::size_t size = fill(held);
    if (failure_ != 0) return {};
    std::uint8_t* begin = buffer_.data();
    size = static_cast<std::size_t>(drop_cr_before_lf(begin, begin + size) - begin);
    // Whether a CR at the end is dropped depends on the byte after it.
    if (!ended_ && size > 0 && begin[size - 1] == '\r') {
      holding_cr_ = true;
      --size;
    }
    if (size > 0) return {begin, size};
  }
  return {};
}

}  // namespace hextab
