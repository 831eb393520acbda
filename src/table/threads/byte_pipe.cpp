/*
 * Carries bytes from a writing thread to a reading one in blocks that circle from free_ through
 * filling_, filled_ and reading_ back to free_. The mutex guards each move of a block, while the
 * copying runs outside it on the block a side holds. One condition variable wakes both sides.
 */
#include "table/threads/byte_pipe.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hextab {

BytePipe::BytePipe(std::size_t block_size, std::size_t blocks)
    : block_size_(std::max<std::size_t>(block_size, 1)) {
  // With at least two blocks, one can be filled while another is read; write() sizes their bytes
  // on first use.
  free_.resize(std::max<std::size_t>(blocks, 2));
}

void BytePipe::hand_over(std::unique_lock<std::mutex>& lock) {
  static_cast<void>(lock);
  // An empty block is never queued, since read() would return 0 for it, which means the end.
  if (filling_.size > 0 && !stopped_) filled_.push_back(std::move(filling_));
  filling_ = {};
  has_filling_ = false;
  changed_.notify_all();
}

void BytePipe::write(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    if (!has_filling_) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
      if (stopped_) return;
      filling_ = std::move(free_.back());
      free_.pop_back();
      if (filling_.bytes.size() != block_size_) filling_.bytes.resize(block_size_);
      filling_.size = 0;
      has_filling_ = true;
    }
    const std::size_t taken = std::min(size, block_size_ - filling_.size);
    std::memcpy(filling_.bytes.data() + filling_.size, bytes, taken);
    filling_.size += taken;
    bytes += taken;
    size -= taken;
    // A partly filled block stays with the writer until close(): with blocks of 4, a first write
    // of 10 bytes hands over 8 and keeps 2.
    if (filling_.size == block_size_) {
      std::unique_lock lock(mutex_);
      hand_over(lock);
    }
  }
}

void BytePipe::close() {
  std::unique_lock lock(mutex_);
  if (has_filling_) hand_over(lock);
  closed_ = true;
  changed_.notify_all();
}

ByteSource::Result BytePipe::read(std::uint8_t* buffer, std::size_t capacity) {
  if (capacity == 0) return {};
  if (!has_reading_) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !filled_.empty(); });
    // Blocks still queued at close() are read first.
    if (filled_.empty()) return {};
    reading_ = std::move(filled_.front());
    filled_.pop_front();
    read_at_ = 0;
    has_reading_ = true;
  }
  const std::size_t count = std::min(capacity, reading_.size - read_at_);
  std::memcpy(buffer, reading_.bytes.data() + read_at_, count);
  read_at_ += count;
  if (read_at_ == reading_.size) {
    std::unique_lock lock(mutex_);
    free_.push_back(std::move(reading_));
    reading_ = {};
    has_reading_ = false;
    changed_.notify_all();
  }
  return {count, 0};
}

void BytePipe::stop_reading() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  filled_.clear();
  changed_.notify_all();
}

}  // namespace hextab
