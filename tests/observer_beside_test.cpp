// ObserverBeside: the observer takes every byte once, in order, whatever the
// lengths of the stretches; short stretches cross to its thread gathered,
// long ones as they are; a stretch of the caller's is taken before the call
// after it returns, since the reader then reads into its block again; and
// the rest of a Ctrl-Z's block comes after all the text. One check after
// another reuses the second thread, also after one that failed on it or was
// dropped unfinished; a check while it is busy goes on the calling thread.
#include "table/threads/observer_beside.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hextab {
namespace {

// Keeps the text, and the length of each take from a thread other than the
// test's; the first of those are slow, so that a stretch overwritten too
// early shows.
class RecordingObserver final : public TextObserver {
 public:
  void take(std::span<const std::uint8_t> text,
            std::span<const std::uint32_t> crlf_line_ends) override {
    for (const std::uint32_t offset : crlf_line_ends)
      crlf_line_ends_.push_back(text_.size() + offset);
    if (std::this_thread::get_id() != caller_) {
      if (beside_takes_.size() < 20) std::this_thread::sleep_for(std::chrono::microseconds(300));
      beside_takes_.push_back(text.size());
    }
    text_.insert(text_.end(), text.begin(), text.end());
  }
  void after_ctrl_z(std::span<const std::uint8_t> rest) override {
    text_after_ctrl_z_ = text_.size();
    rest_ = std::string(rest.begin(), rest.end());
  }

  std::vector<std::uint8_t> text_;
  std::vector<std::size_t> crlf_line_ends_;  // at offsets in text_
  std::vector<std::size_t> beside_takes_;
  std::size_t text_after_ctrl_z_ = 0;  // the text taken when the Ctrl-Z's rest came
  std::string rest_;

 private:
  std::thread::id caller_ = std::this_thread::get_id();
};

struct Case {
  const char* name;
  std::uint64_t direct_bytes;
  std::size_t batch_bytes;
  std::vector<std::size_t> sizes;  // the lengths of the stretches, in turn, repeated
  std::size_t total;
  std::size_t most_beside_takes;  // 0: none, no thread
};

TEST(ObserverBeside, EveryByteOnceInOrderFromTwoBlocks) {
  constexpr auto never = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"short stretches, gathered", 0, 1000, {10, 7, 300}, 60000, 2 * 60 + 2},
      {"long stretches as read, short ones gathered between",
       0,
       1000,
       {1000, 3, 5, 2500, 999},
       90000,
       3 * 20 + 2 * 20 + 2},
      {"every stretch as read", 0, 0, {1, 64, 13}, 3000, 3000},
      {"the thread starts part way", 20000, 4096, {4096, 100, 4500}, 100000, 100},
      {"a small table, no thread", never, 4096, {100, 4096}, 10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObserver observer;
    // The caller reads into two blocks in turn, as a TextReader of two
    // blocks does: a stretch stays as it is only until the call after the
    // one that took it.
    std::vector<std::uint8_t> blocks[2];
    std::vector<std::uint8_t> given;
    std::vector<std::uint32_t> line_ends[2];
    std::vector<std::size_t> given_line_ends;
    {
      ObserverBeside beside(observer, c.direct_bytes, c.batch_bytes);
      std::size_t at = 0;
      for (std::size_t turn = 0; at < c.total; ++turn) {
        const std::size_t size = std::min(c.sizes[turn % c.sizes.size()], c.total - at);
        std::vector<std::uint8_t>& block = blocks[turn % 2];
        block.assign(size, 0);
        for (std::size_t i = 0; i < size; ++i) block[i] = testing::byte_at(at + i);
        given.insert(given.end(), block.begin(), block.end());
        // Made-up CR LF line ends, each given at its offset in the block.
        std::vector<std::uint32_t>& ends = line_ends[turn % 2];
        ends.clear();
        for (std::size_t i = 0; i < size; ++i) {
          if ((at + i) % 7 == 3) {
            ends.push_back(static_cast<std::uint32_t>(i));
            given_line_ends.push_back(at + i);
          }
        }
        beside.take(block, ends);
        at += size;
      }
      // The Ctrl-Z's rest is in the reader's block of the last stretch.
      const std::uint8_t rest[] = {'A', 'B', '\n'};
      beside.after_ctrl_z(rest);
      beside.finish();
    }
    EXPECT_TRUE(observer.text_ == given) << "the observer took " << observer.text_.size()
                                         << " bytes, not the " << given.size() << " given";
    EXPECT_TRUE(observer.crlf_line_ends_ == given_line_ends)
        << "the line ends came to other places than they were given at";
    EXPECT_EQ(observer.text_after_ctrl_z_, given.size());
    EXPECT_EQ(observer.rest_, "AB\n");
    if (c.most_beside_takes == 0) {
      EXPECT_TRUE(observer.beside_takes_.empty());
    } else {
      EXPECT_FALSE(observer.beside_takes_.empty());
      EXPECT_LE(observer.beside_takes_.size(), c.most_beside_takes);
    }
  }
}

// Records which thread takes the text; throws on its first take beside when
// told to.
class ThreadObserver final : public TextObserver {
 public:
  explicit ThreadObserver(bool fail = false) : fail_(fail) {}
  void take(std::span<const std::uint8_t> text, std::span<const std::uint32_t>) override {
    if (std::this_thread::get_id() != caller_) {
      taker_ = std::this_thread::get_id();
      if (fail_) throw std::runtime_error("observer failed");
    }
    bytes_ += text.size();
  }
  void after_ctrl_z(std::span<const std::uint8_t>) override {}

  std::thread::id caller_ = std::this_thread::get_id();
  std::thread::id taker_ = caller_;  // the last thread other than the caller's
  std::size_t bytes_ = 0;

 private:
  bool fail_;
};

// Gives `beside` 10 stretches of 100 bytes, each crossing as it is.
void give_text(ObserverBeside& beside) {
  static const std::vector<std::uint8_t> block(100, 'A');
  for (int i = 0; i < 10; ++i) beside.take(block, {});
}

TEST(ObserverBeside, OneSecondThreadForChecksInTurn) {
  ThreadObserver first;
  {
    ObserverBeside beside(first, 0, 0);
    give_text(beside);
    beside.finish();
  }
  ASSERT_NE(first.taker_, first.caller_);
  EXPECT_EQ(first.bytes_, 1000u);

  // A check that fails on the thread, and one dropped before it finishes
  // (as when reading fails), each let it go for the next.
  ThreadObserver failing(true);
  {
    ObserverBeside beside(failing, 0, 0);
    EXPECT_THROW(
        {
          give_text(beside);
          beside.finish();
        },
        std::runtime_error);
  }
  EXPECT_EQ(failing.taker_, first.taker_);
  ThreadObserver dropped;
  {
    ObserverBeside beside(dropped, 0, 0);
    give_text(beside);
  }
  EXPECT_EQ(dropped.taker_, first.taker_);

  // Two at once: the second finds the thread busy and checks on the caller's.
  ThreadObserver outer;
  ThreadObserver inner;
  {
    ObserverBeside outer_beside(outer, 0, 0);
    give_text(outer_beside);
    {
      ObserverBeside inner_beside(inner, 0, 0);
      give_text(inner_beside);
      inner_beside.finish();
    }
    give_text(outer_beside);
    outer_beside.finish();
  }
  EXPECT_EQ(outer.taker_, first.taker_);
  EXPECT_EQ(outer.bytes_, 2000u);
  EXPECT_EQ(inner.taker_, inner.caller_);
  EXPECT_EQ(inner.bytes_, 1000u);

  ThreadObserver last;
  {
    ObserverBeside beside(last, 0, 0);
    give_text(beside);
    beside.finish();
  }
  EXPECT_EQ(last.taker_, first.taker_);
  EXPECT_EQ(last.bytes_, 1000u);
}

}  // namespace
}  // namespace hextab
