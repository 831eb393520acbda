// Runs a TextObserver on a thread of its own, a stretch behind the reader, so
// that the work it does on each stretch of text runs beside the conversion
// of the same stretch instead of before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "table/converter_stream.hpp"

namespace hextab {

class ObserverBeside final : public TextObserver {
 public:
  // Until `direct_bytes` of text have come, `observer` takes them on the
  // calling thread: a small table never starts a thread.
  explicit ObserverBeside(TextObserver& observer, std::uint64_t direct_bytes);
  ObserverBeside(const ObserverBeside&) = delete;
  ObserverBeside& operator=(const ObserverBeside&) = delete;
  ~ObserverBeside();

  // Returns once the stretch before has been taken, and may return before
  // `text` has: `text` must stay valid until the next call (take, after_ctrl_z
  // or finish) returns, as a TextReader of two blocks keeps it.
  void take(std::span<const std::uint8_t> text) override;
  void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) override;

  // Returns once every stretch has been taken, and ends the thread; throws
  // what the observer threw on it. The observer may then be used from the
  // calling thread again.
  void finish();

 private:
  // Waits until the thread has taken the stretch it was given; throws what
  // the observer threw.
  void wait_taken();
  void run();

  TextObserver& observer_;
  std::uint64_t direct_left_;
  bool direct_ = true;
  // Under mutex_: the stretch given to the thread and not yet taken, and
  // whether the thread is to end.
  std::span<const std::uint8_t> given_;
  bool waiting_ = false;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread taker_;
};

}  // namespace hextab
