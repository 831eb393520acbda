// Hands bytes on to another sink from a thread of its own, so that writing a
// large output (the system's copy of it into the file) runs beside the work
// that makes it, as the strict conversion needs to keep within its time.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "table/byte_sink.hpp"

namespace hextab {

class BackgroundOutput final : public ByteSink {
 public:
  // Until `output` has had `direct_bytes`, bytes go to it directly, from the
  // calling thread: a small output never starts a thread.
  explicit BackgroundOutput(ByteSink& output, std::size_t direct_bytes = std::size_t{1} << 20);
  BackgroundOutput(const BackgroundOutput&) = delete;
  BackgroundOutput& operator=(const BackgroundOutput&) = delete;
  ~BackgroundOutput();

  void write(const std::uint8_t* bytes, std::size_t size) override;
  std::uint8_t* room(std::size_t size) override;
  void add(std::size_t size) override;

  // Hands on every byte taken so far and ends the thread: afterwards the
  // output has them all, and may be used from the calling thread again.
  // Throws what the output threw on the thread (std::bad_alloc), as room()
  // does once it is known.
  void finish();

 private:
  struct Batch {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };
  // Batches filled and written in turn: a writer held up for a while (the
  // machine busy, the disk slow) holds up the work only once all are full.
  static constexpr std::size_t batch_count = 8;

  void hand_over();
  void end_writer();
  void rethrow_failure();
  void run();

  ByteSink& output_;
  std::size_t direct_left_;
  bool direct_ = true;
  std::array<Batch, batch_count> batches_;
  std::size_t filling_ = 0;  // the batch the calling thread fills
  // Under mutex_: the next batch to write, how many wait to be written from
  // it on, and whether the writer is to end once they are written.
  std::size_t writing_ = 0;
  std::size_t waiting_ = 0;
  bool ending_ = false;
  // What the output threw on the thread; no batch is written after it.
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
};

}  // namespace hextab
