#include "table/threads/observer_beside.hpp"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

namespace hextab {
namespace {

// The one second thread, started by the first ObserverBeside that needs it
// and kept until the program ends: it runs the work of one ObserverBeside at
// a time. Never destroyed, so that a program that ends while it waits need
// not end it first.
class KeptThread {
 public:
  static KeptThread& the() {
    static KeptThread* const kept = new KeptThread;
    return *kept;
  }

  // Starts `work(context)` on the thread and returns the number of this
  // start; 0 when the thread is busy with other work or cannot be started.
  std::uint64_t start(void (*work)(void*), void* context) {
    const std::lock_guard lock(mutex_);
    if (work_ != nullptr) return 0;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&KeptThread::serve, this);
      } catch (const std::system_error&) {
        return 0;
      }
    }
    work_ = work;
    context_ = context;
    ++started_;
    changed_.notify_all();
    return started_;
  }

  // Returns once the work of start number `start` has returned.
  void wait(std::uint64_t start) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= start; });
  }

 private:
  KeptThread() = default;

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return work_ != nullptr; });
      void (*const work)(void*) = work_;
      void* const context = context_;
      lock.unlock();
      work(context);
      lock.lock();
      work_ = nullptr;
      done_ = started_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: the work given and not yet done, and how many have been
  // started and finished.
  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  std::uint64_t started_ = 0;
  std::uint64_t done_ = 0;
  std::thread thread_;
};

}  // namespace

ObserverBeside::ObserverBeside(TextObserver& observer, std::uint64_t direct_bytes,
                               std::size_t batch_bytes)
    : observer_(observer), direct_left_(direct_bytes), batch_bytes_(batch_bytes) {}

ObserverBeside::~ObserverBeside() {
  if (!running_) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  let_thread_go();
}

void ObserverBeside::let_thread_go() {
  KeptThread::the().wait(start_);
  running_ = false;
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
    start_ = KeptThread::the().start(
        [](void* beside) { static_cast<ObserverBeside*>(beside)->run(); }, this);
    if (start_ == 0) {
      // No thread to be had, or it is busy with another check: the observer
      // goes on here, only more slowly.
      direct_left_ = std::numeric_limits<std::uint64_t>::max();
      observer_.take(text, crlf_line_ends);
      return;
    }
    running_ = true;
    direct_ = false;
  }
  if (text.size() >= batch_bytes_) {
    give_batch();
    give(text, crlf_line_ends);
    gave_callers_ = true;
    return;
  }
  if (gave_callers_) {
    wait_taken();
    gave_callers_ = false;
  }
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
    assert(!waiting_);  // one stretch at a time: the one before was taken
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
      ending_ = true;
    }
    changed_.notify_all();
    if (ending_) return;
  }
}

void ObserverBeside::finish() {
  if (!running_) return;
  give_batch();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_; });
    ending_ = true;
  }
  changed_.notify_all();
  let_thread_go();
  direct_ = true;
  direct_left_ = std::numeric_limits<std::uint64_t>::max();
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace hextab
