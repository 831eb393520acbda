#include "table/observer_beside.hpp"

#include <limits>
#include <system_error>

namespace hextab {

ObserverBeside::ObserverBeside(TextObserver& observer, std::uint64_t direct_bytes)
    : observer_(observer), direct_left_(direct_bytes) {}

ObserverBeside::~ObserverBeside() {
  if (!taker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  taker_.join();
}

void ObserverBeside::take(std::span<const std::uint8_t> text) {
  if (direct_) {
    if (text.size() <= direct_left_) {
      direct_left_ -= text.size();
      observer_.take(text);
      return;
    }
    try {
      taker_ = std::thread(&ObserverBeside::run, this);
      direct_ = false;
    } catch (const std::system_error&) {
      // No thread to be had: the observer goes on here, only more slowly.
      direct_left_ = std::numeric_limits<std::uint64_t>::max();
      observer_.take(text);
      return;
    }
  }
  wait_taken();
  {
    const std::lock_guard lock(mutex_);
    given_ = text;
    waiting_ = true;
  }
  changed_.notify_all();
}

void ObserverBeside::after_ctrl_z(std::span<const std::uint8_t> rest_of_block) {
  wait_taken();
  observer_.after_ctrl_z(rest_of_block);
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
    lock.unlock();
    std::exception_ptr failure;
    try {
      observer_.take(text);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    waiting_ = false;
    if (failure) {
      failure_ = failure;
      ending_ = true;
    }
    changed_.notify_all();
    if (ending_) return;
  }
}

void ObserverBeside::finish() {
  if (!taker_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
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
