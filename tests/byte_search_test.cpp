// find_byte against a plain loop: every position of the byte in buffers
// around the 32-byte step, none at all, and repeats, so that neither the
// step, nor the bytes after the last step, nor the order of the matches
// within a step can go wrong unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "table/byte_search.hpp"

namespace hextab {
namespace {

std::ptrdiff_t plain_find(const std::vector<std::uint8_t>& bytes, std::uint8_t value) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == value) return static_cast<std::ptrdiff_t>(at);
  }
  return static_cast<std::ptrdiff_t>(bytes.size());
}

std::ptrdiff_t found_at(const std::vector<std::uint8_t>& bytes, std::uint8_t value) {
  const std::uint8_t* begin = bytes.data();
  return find_byte(begin, begin + bytes.size(), value) - begin;
}

TEST(ByteSearch, FindsTheFirstMatchWherever) {
  for (const std::uint8_t value : {std::uint8_t{'\r'}, std::uint8_t{0x1A}, std::uint8_t{0xFF}}) {
    for (std::size_t size = 0; size <= 100; ++size) {
      // Every other byte value that the tables hold, the wanted one's
      // neighbours included.
      std::vector<std::uint8_t> bytes(size);
      for (std::size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<std::uint8_t>(value + 1 + k % 254);
      EXPECT_EQ(found_at(bytes, value), static_cast<std::ptrdiff_t>(size))
          << "absent, size " << size;
      for (std::size_t first = 0; first < size; ++first) {
        std::vector<std::uint8_t> with = bytes;
        with[first] = value;
        // Later matches in the same step and the next must not win.
        for (std::size_t later = first + 3; later < size; later += 7) with[later] = value;
        EXPECT_EQ(found_at(with, value), plain_find(with, value))
            << "value " << int{value} << ", size " << size << ", first at " << first;
      }
    }
  }
}

TEST(ByteSearch, LooksNoFurtherThanTheEnd) {
  std::vector<std::uint8_t> bytes(80, 'A');
  bytes[40] = '\r';
  const std::uint8_t* begin = bytes.data();
  for (std::size_t size = 0; size <= 40; ++size)
    EXPECT_EQ(find_byte(begin, begin + size, '\r'), begin + size) << "size " << size;
  EXPECT_EQ(find_byte(begin + 41, begin + 80, '\r'), begin + 80);
  EXPECT_EQ(find_byte(begin + 1, begin + 80, '\r'), begin + 40);
}

}  // namespace
}  // namespace hextab
