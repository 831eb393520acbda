/*
 * Hands text to an observer on the calling thread until a byte allowance is spent, then on a
 * second thread that takes one stretch at a time. Small stretches are copied into one of two
 * batches while the thread may still read the other; large ones cross uncopied. A mutex and a
 * condition variable guard the handover, and finish() must come last so that gathered text still
 * reaches the observer.
 */
#include "table/observer_beside.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace hextab {

ObserverBeside::ObserverBeside(TextObserver& observer, std::uint64_t direct_bytes,
                               std::size_t batch_bytes)
    : observer_(observer), direct_left_(direct_bytes), batch_bytes_(batch_bytes) {}

// Without finish() before it, gathered text is dropped and the observer's exception is not
// rethrown, but a stretch already given is still taken before the join returns.
ObserverBeside::~ObserverBeside() {
  if (!taker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  taker_.join();
}

void ObserverBeside::take(std::span<const std::uint8_t> text,
                          std::span<const std::uint32_t> crlf_line_ends) {
  if (direct_) {
    if (text.size() <= direct_left_) {
      direct_left_ -= text.size();
      observer_.take(text, crlf_line_ends);
      return;
    }
    try {
      for (auto& batch : batches_) {
        if (batch_bytes_ != 0) batch.reset(new std::uint8_t[batch_bytes_]);
      }
    } catch (const std::bad_alloc&) {
      batch_bytes_ = 0;  // every stretch crosses as it is
    }
    try {
      taker_ = std::thread(&ObserverBeside::run, this);
      direct_ = false;
    } catch (const std::system_error&) {
      // No thread to be had: the observer goes on here, only more slowly.
      direct_left_ = std::numeric_limits<std::uint64_t>::max();
      observer_.take(text, crlf_line_ends);
      return;
    }
  }
  if (text.size() >= batch_bytes_) {
    // The batch goes first, to keep the text in order.
    give_batch();
    give(text, crlf_line_ends);
    gave_callers_ = true;
    return;
  }
  // The thread may still be reading the caller's last stretch, which need stay valid only until
  // this call returns.
  if (gave_callers_) {
    wait_taken();
    gave_callers_ = false;
  }
  // With batch_bytes_ 100 and 70 gathered, a stretch of 30 still fits, while one of 40 sends off
  // the 70 and starts the other batch.
  if (gathered_ + text.size() > batch_bytes_) give_batch();
  std::memcpy(batches_[gathering_].get() + gathered_, text.data(), text.size());
  for (const std::uint32_t offset : crlf_line_ends) {
    batch_crlf_line_ends_[gathering_].push_back(static_cast<std::uint32_t>(gathered_ + offset));
  }
  gathered_ += text.size();
}

void ObserverBeside::after_ctrl_z(std::span<const std::uint8_t> rest_of_block) {
  if (!direct_) give_batch();
  wait_taken();
  observer_.after_ctrl_z(rest_of_block);
}

void ObserverBeside::give(std::span<const std::uint8_t> text,
                          std::span<const std::uint32_t> crlf_line_ends) {
  wait_taken();
  {
    const std::lock_guard lock(mutex_);
    given_ = text;
    given_crlf_line_ends_ = crlf_line_ends;
    waiting_ = true;
  }
  changed_.notify_all();
}

void ObserverBeside::give_batch() {
  if (gathered_ == 0) return;
  give({batches_[gathering_].get(), gathered_}, batch_crlf_line_ends_[gathering_]);
  gave_callers_ = false;
  // The thread took the other batch before it was given this one.
  gathering_ ^= 1;
  gathered_ = 0;
  batch_crlf_line_ends_[gathering_].clear();
}

void ObserverBeside::wait_taken() {
  if (direct_) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !waiting_; });
  if (failure_) std::rethrow_exception(failure_);
}

void ObserverBeside::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || ending_; });
    if (!waiting_) return;
    const std::span<const std::uint8_t> text = given_;
    const std::span<const std::uint32_t> crlf_line_ends = given_crlf_line_ends_;
    // Unlocked so that the caller can go on gathering; waiting_ stays true, so the batch being
    // read is not reused meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      observer_.take(text, crlf_line_ends);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    waiting_ = false;
    if (failure) {
      failure_ = failure;
      // The first failure ends the thread; waiting_ is already false, so a waiting caller wakes
      // and rethrows it.
      ending_ = true;
    }
    changed_.notify_all();
    if (ending_) return;
  }
}

void ObserverBeside::finish() {
  if (!taker_.joinable()) return;
  give_batch();
  {
    std::unique_lock lock(mutex_);
    // Not wait_taken(), which would throw a failure of the last stretch before the join.
    changed_.wait(lock, [this] { return !waiting_; });
    ending_ = true;
  }
  changed_.notify_all();
  taker_.join();
  direct_ = true;
  direct_left_ = std::numeric_limits<std::uint64_t>::max();
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace hextab
