/*
 * Bytes first go straight to the output; once a request exceeds what is left of the direct
 * allowance, room() starts a thread, and the caller then fills a ring of batches that run() writes
 * in order. mutex_ guards the ring's counters and the stored failure, while a batch's contents are
 * touched outside it by whichever side the counters give it to. Bytes from room() count only once
 * add() follows. finish() has to come last, because the destructor ends the thread without
 * rethrowing its failure.
 */
#include "programs/check/background_output.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

namespace hextab {
namespace {

// Bytes handed over at a time.
constexpr std::size_t batch_size = std::size_t{512} << 10;

}  // namespace

BackgroundOutput::BackgroundOutput(ByteSink& output, std::size_t direct_bytes)
    : output_(output), direct_left_(direct_bytes) {}

BackgroundOutput::~BackgroundOutput() {
  end_writer();
}

void BackgroundOutput::write(const std::uint8_t* bytes, std::size_t size) {
  std::copy_n(bytes, size, room(size));
  add(size);
}

std::uint8_t* BackgroundOutput::room(std::size_t size) {
  if (direct_) {
    if (size <= direct_left_) return output_.room(size);
    try {
      writer_ = std::thread(&BackgroundOutput::run, this);
      direct_ = false;
    } catch (const std::system_error&) {
      // No thread to be had: the bytes go on directly, only more slowly.
      direct_left_ = std::numeric_limits<std::size_t>::max();
      return output_.room(size);
    }
  }
  // A batch that would pass 524,288 bytes is queued first: 500,000 held and 30,000 asked for is
  // too much. An empty batch stays in hand even for a larger request, and grows to fit it below.
  if (batches_[filling_].size != 0 && batches_[filling_].size + size > batch_size) {
    hand_over();
    rethrow_failure();
  }
  Batch& batch = batches_[filling_];
  const std::size_t needed = batch.size + size;
  if (batch.capacity < needed) {
    const std::size_t capacity = std::max(needed, batch_size);
    std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[capacity]);
    std::copy_n(batch.bytes.get(), batch.size, larger.get());
    batch.bytes = std::move(larger);
    batch.capacity = capacity;
  }
  return batch.bytes.get() + batch.size;
}

void BackgroundOutput::add(std::size_t size) {
  if (direct_) {
    direct_left_ -= std::min(size, direct_left_);
    output_.add(size);
    return;
  }
  batches_[filling_].size += size;
}

// Queues the batch being filled for the writer, and goes on to the next one
// once the writer is done with it.
void BackgroundOutput::hand_over() {
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return waiting_ < batch_count; });
  // With writing_ at 6 and waiting_ at 3, batches 6, 7 and 0 are queued and 1 is filled next.
  filling_ = (writing_ + waiting_) % batch_count;
}

void BackgroundOutput::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ != 0 || ending_; });
    if (waiting_ == 0) return;
    // The calling thread fills this batch again only once it is written.
    Batch& batch = batches_[writing_];
    // After a failure batches are still counted off, unwritten; otherwise hand_over() could wait
    // forever for a free one.
    const bool failed = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    if (!failed) {
      try {
        output_.write(batch.bytes.get(), batch.size);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Emptied before waiting_ drops, since from then on the calling thread may fill it.
    batch.size = 0;
    lock.lock();
    if (failure) failure_ = failure;
    writing_ = (writing_ + 1) % batch_count;
    --waiting_;
    changed_.notify_all();
  }
}

void BackgroundOutput::finish() {
  end_writer();
  rethrow_failure();
}

void BackgroundOutput::rethrow_failure() {
  std::exception_ptr failure;
  {
    const std::lock_guard lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void BackgroundOutput::end_writer() {
  if (!writer_.joinable()) return;
  if (batches_[filling_].size != 0) hand_over();
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
  // Direct use of output_ resumes only after the join, when the thread can no longer be writing to
  // it.
  direct_ = true;
  direct_left_ = std::numeric_limits<std::size_t>::max();
}

}  // namespace hextab
