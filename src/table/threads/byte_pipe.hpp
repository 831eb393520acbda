// Bytes handed from one thread to another as they are made, a bounded
// stretch at a time: what one part of a run writes, another reads as its
// text, beside it, without either holding more than a few blocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "table/byte_sink.hpp"
#include "table/byte_source.hpp"

namespace hextab {

class BytePipe final : public ByteSink, public ByteSource {
 public:
  static constexpr std::size_t default_block_size = std::size_t{256} << 10;
  static constexpr std::size_t default_blocks = 4;

  explicit BytePipe(std::size_t block_size = default_block_size,
                    std::size_t blocks = default_blocks);
  BytePipe(const BytePipe&) = delete;
  BytePipe& operator=(const BytePipe&) = delete;

  // The writing side: waits while every block is full and unread, and drops
  // the bytes once the reader has stopped.
  void write(const std::uint8_t* bytes, std::size_t size) override;
  // No more bytes come: the reader meets the end once it has read the rest.
  void close();

  // The reading side: waits until bytes come or the pipe is closed (then 0).
  Result read(std::uint8_t* buffer, std::size_t capacity) override;
  // Nothing more will be read: the writer goes on without waiting.
  void stop_reading();

 private:
  struct Block {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
  };
  // Hands the block being filled to the reader.
  void hand_over(std::unique_lock<std::mutex>& lock);

  std::size_t block_size_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: blocks free to fill, blocks filled and waiting.
  std::vector<Block> free_;
  std::deque<Block> filled_;
  bool closed_ = false;
  bool stopped_ = false;
  // The writer's block, being filled, and the reader's, being read: each
  // touched by its own side only.
  Block filling_;
  bool has_filling_ = false;
  Block reading_;
  std::size_t read_at_ = 0;
  bool has_reading_ = false;
};

}  // namespace hextab
