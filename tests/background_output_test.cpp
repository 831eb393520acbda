// BackgroundOutput: every byte reaches the output once, in order, whatever
// the sizes it comes in; a small output is written from the calling thread.
#include "programs/check/background_output.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace hextab {
namespace {

// Keeps the bytes, and whether any came from a thread other than the test's.
class RecordingSink final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    if (std::this_thread::get_id() != caller_) from_another_thread_ = true;
  }
  std::vector<std::uint8_t> bytes_;
  bool from_another_thread_ = false;

 private:
  std::thread::id caller_ = std::this_thread::get_id();
};

struct Case {
  const char* name;
  std::size_t direct_bytes;
  std::vector<std::size_t> sizes;  // the sizes of room() and add(), in turn, repeated
  std::size_t total;
  bool threaded;  // whether the bytes past direct_bytes go through the thread
};

TEST(BackgroundOutput, EveryByteOnceInOrder) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  const Case cases[] = {
      {"small output, no thread", mib, {1, 4096, 95}, 300000, false},
      {"past 1 MiB, many rounds of the batches", mib, {85000, 7, 300000}, 12 * mib, true},
      {"a room larger than a batch", 0, {3 * mib, 1}, 10 * mib, true},
      {"every byte through the thread, in small pieces", 0, {1, 2, 3, 1000}, mib, true},
      {"never threaded", std::numeric_limits<std::size_t>::max(), {65536}, 3 * mib, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    {
      BackgroundOutput output(sink, c.direct_bytes);
      std::size_t at = 0;
      for (std::size_t turn = 0; at < c.total; ++turn) {
        const std::size_t size = std::min(c.sizes[turn % c.sizes.size()], c.total - at);
        if (turn % 5 == 4) {  // now and then through write()
          std::vector<std::uint8_t> bytes(size);
          for (std::size_t i = 0; i < size; ++i) bytes[i] = testing::byte_at(at + i);
          output.write(bytes.data(), size);
        } else {
          std::uint8_t* room = output.room(size + 17);  // more room than is used
          for (std::size_t i = 0; i < size; ++i) room[i] = testing::byte_at(at + i);
          output.add(size);
        }
        at += size;
      }
      output.finish();
      ASSERT_EQ(sink.bytes_.size(), c.total);
      // After finish(), the output may be used from here again.
      output.write(reinterpret_cast<const std::uint8_t*>("end"), 3);
    }
    ASSERT_EQ(sink.bytes_.size(), c.total + 3);
    for (std::size_t i = 0; i < c.total; ++i) {
      ASSERT_EQ(sink.bytes_[i], testing::byte_at(i)) << "byte " << i;
    }
    EXPECT_EQ(sink.from_another_thread_, c.threaded);
  }
}

// An output that runs out of memory on the writer's thread (a held output
// growing): the calling thread gets the std::bad_alloc, and nothing after it
// is written.
class ShortOfMemorySink final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t size) override {
    if (taken_ + size > limit_) throw std::bad_alloc();
    taken_ += size;
    if (std::this_thread::get_id() != caller_) from_another_thread_ = true;
  }
  std::size_t limit_ = std::size_t{3} << 20;
  std::size_t taken_ = 0;
  bool from_another_thread_ = false;

 private:
  std::thread::id caller_ = std::this_thread::get_id();
};

TEST(BackgroundOutput, AFailedAllocationOnTheThreadReachesTheCaller) {
  for (const std::size_t total : {std::size_t{4} << 20, std::size_t{64} << 20}) {
    SCOPED_TRACE(total);
    ShortOfMemorySink sink;
    BackgroundOutput output(sink, 0);
    const std::vector<std::uint8_t> piece(65536, 0xAB);
    EXPECT_THROW(
        {
          for (std::size_t at = 0; at < total; at += piece.size()) {
            output.write(piece.data(), piece.size());
          }
          output.finish();
        },
        std::bad_alloc);
    EXPECT_TRUE(sink.from_another_thread_);
    EXPECT_LE(sink.taken_, sink.limit_);
  }
}

}  // namespace
}  // namespace hextab
