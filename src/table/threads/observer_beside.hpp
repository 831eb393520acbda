// Runs a TextObserver on a second thread, a stretch behind the reader, so
// that the work it does on each stretch of text runs beside the conversion
// of the same stretch instead of before it. The thread is kept for the next
// ObserverBeside once one finishes: starting and ending a thread costs more
// than checking a small table, and a program may check many in turn.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "table/read/converter_stream.hpp"

namespace hextab {

class ObserverBeside final : public TextObserver {
 public:
  // Until `direct_bytes` of text have come, `observer` takes them on the
  // calling thread: a small table never starts a thread. After that, a
  // stretch of at least `batch_bytes` crosses as it is; shorter ones are
  // copied into a batch of `batch_bytes`, which crosses once the next one
  // would not fit (0: every stretch crosses as it is). Handing a stretch to
  // the other thread costs two wake-ups, more than checking a short one.
  ObserverBeside(TextObserver& observer, std::uint64_t direct_bytes, std::size_t batch_bytes);
  ObserverBeside(const ObserverBeside&) = delete;
  ObserverBeside& operator=(const ObserverBeside&) = delete;
  ~ObserverBeside();

  // Returns once the stretch before has been taken, or copied, and may return
  // before `text` has: `text` must stay valid until the next call (take,
  // after_ctrl_z or finish) returns, as a TextReader of two blocks keeps it.
  void take(std::span<const std::uint8_t> text,
            std::span<const std::uint32_t> crlf_line_ends) override;
  void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) override;

  // Returns once every stretch has been taken, and lets the thread go;
  // throws what the observer threw on it. The observer may then be used from
  // the calling thread again.
  void finish();

 private:
  // Hands `text` to the thread once it has taken what it was given before.
  void give(std::span<const std::uint8_t> text, std::span<const std::uint32_t> crlf_line_ends);
  // Gives the batch being gathered, if it holds any text, and goes on to
  // gather into the other one.
  void give_batch();
  // Waits until the thread has taken the stretch it was given; throws what
  // the observer threw.
  void wait_taken();
  void run();
  // Waits until run() has returned on the kept thread.
  void let_thread_go();

  TextObserver& observer_;
  std::uint64_t direct_left_;
  bool direct_ = true;
  std::size_t batch_bytes_;
  // Two batches: one is gathered while the thread takes the other.
  std::array<std::unique_ptr<std::uint8_t[]>, 2> batches_;
  // The CR LF line ends of each batch, at their offsets in it.
  std::array<std::vector<std::uint32_t>, 2> batch_crlf_line_ends_;
  std::size_t gathering_ = 0;  // the batch being gathered
  std::size_t gathered_ = 0;   // and the bytes it holds
  // Whether the stretch given last is the caller's, which stays valid only
  // until the next call returns.
  bool gave_callers_ = false;
  // Under mutex_: the stretch given to the thread and not yet taken, and
  // whether the thread is to end.
  std::span<const std::uint8_t> given_;
  std::span<const std::uint32_t> given_crlf_line_ends_;
  bool waiting_ = false;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Whether run() was started on the kept thread, and which start that was.
  bool running_ = false;
  std::uint64_t start_ = 0;
};

}  // namespace hextab
