/*
 * Builds the text of a git binary patch in memory from two whole contents. Each is hashed for the
 * index line, then wrapped as a zlib stream and written in base 85, the new one before the old.
 * Nothing is compressed, so the patch is larger than both contents together. The hash object is
 * fed in pieces and read once, as reading it pads its state.
 */
#include "table/fix/git_binary_patch.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "table/fix/git_paths.hpp"

namespace hextab {
namespace {

// SHA-1 (FIPS 180-4), for the object names git checks a binary patch by.
class Sha1 {
 public:
  // Between calls held_ stays below 64, as a full block is compressed at once; so each turn of the
  // loop has room for at least one byte.
  void take(const std::uint8_t* bytes, std::size_t size) {
    length_ += size;
    while (size > 0) {
      const std::size_t taken = std::min(size, block_.size() - held_);
      std::memcpy(block_.data() + held_, bytes, taken);
      held_ += taken;
      bytes += taken;
      size -= taken;
      if (held_ == block_.size()) {
        compress();
        held_ = 0;
      }
    }
  }

  std::string hex() {
    // Taken before the padding, which goes through take() and so adds to length_ too.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    take(&one, 1);
    // Zeros leave the last 8 bytes of a block for the length. With 60 bytes held, 0x80 makes 61,
    // three zeros fill and compress that block, and 56 more lead the next.
    const std::uint8_t zero = 0;
    while (held_ != 56) take(&zero, 1);
    for (int shift = 56; shift >= 0; shift -= 8) {
      const auto byte = static_cast<std::uint8_t>(bits >> shift);
      take(&byte, 1);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint32_t word : state_) {
      for (int shift = 28; shift >= 0; shift -= 4) text += digits[(word >> shift) & 0xF];
    }
    return text;
  }

 private:
  static std::uint32_t rotate(std::uint32_t value, int by) {
    return (value << by) | (value >> (32 - by));
  }

  void compress() {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
      // Widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit an int.
      w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
             std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 80; ++i)
      w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (std::size_t i = 0; i < 80; ++i) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
  }

  std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::array<std::uint8_t, 64> block_{};
  std::size_t held_ = 0;
  std::uint64_t length_ = 0;
};

// The bytes as a zlib stream of stored (uncompressed) blocks, which any
// inflater takes.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> stream = {0x78, 0x01};
  std::size_t at = 0;
  // Runs once even for no bytes, as the stream needs a last block.
  do {
    const std::size_t size = std::min<std::size_t>(bytes.size() - at, 0xFFFF);
    const bool last = at + size == bytes.size();
    stream.push_back(last ? 1 : 0);
    stream.push_back(static_cast<std::uint8_t>(size));
    stream.push_back(static_cast<std::uint8_t>(size >> 8));
    // The length again, inverted, low byte first: a block of 5 bytes has 05 00 FA FF here.
    stream.push_back(static_cast<std::uint8_t>(~size));
    stream.push_back(static_cast<std::uint8_t>(~size >> 8));
    stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < bytes.size());
  // Adler-32 of the content, not of the stream; it is stored highest byte first, unlike the block
  // lengths.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

// "literal SIZE" and the zlib stream of the bytes in git's base 85: lines of
// up to 52 bytes, each led by a letter for its length; then an empty line.
std::string literal_hunk(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
  const std::vector<std::uint8_t> stream = zlib_stored(bytes);
  std::string text = "literal " + std::to_string(bytes.size()) + "\n";
  for (std::size_t at = 0; at < stream.size(); at += 52) {
    const std::size_t size = std::min<std::size_t>(stream.size() - at, 52);
    // A to Z stand for 1 to 26 bytes, a to z for 27 to 52. Empty content gives an 11-byte stream,
    // so K and 15 digits.
    text += static_cast<char>(size <= 26 ? 'A' + size - 1 : 'a' + size - 27);
    for (std::size_t group = 0; group < size; group += 4) {
      std::uint32_t word = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        // A short last group is filled up with zeros, which the length letter lets the reader
        // drop.
        word = word << 8 | (group + i < size ? stream[at + group + i] : 0);
      }
      char five[5];
      // Filled from the end, as the remainders come lowest digit first; five digits hold any
      // 32-bit word, as 85^5 exceeds 2^32.
      for (int i = 4; i >= 0; --i) {
        five[i] = digits[word % 85];
        word /= 85;
      }
      text.append(five, 5);
    }
    text += '\n';
  }
  return text + "\n";
}

}  // namespace

std::string git_blob_name(std::span<const std::uint8_t> bytes) {
  Sha1 sha;
  const std::string header = "blob " + std::to_string(bytes.size());
  // One more than the size takes in the NUL that ends c_str(), which git hashes as part of the
  // header.
  sha.take(reinterpret_cast<const std::uint8_t*>(header.c_str()), header.size() + 1);
  sha.take(bytes.data(), bytes.size());
  return sha.hex();
}

std::string git_binary_patch(std::string_view name, std::span<const std::uint8_t> old_bytes,
                             std::span<const std::uint8_t> new_bytes) {
  return "diff --git " + diff_path("a/", name, true) + " " + diff_path("b/", name, true) +
         "\nindex " + git_blob_name(old_bytes) + ".." + git_blob_name(new_bytes) +
         "\nGIT binary patch\n" + literal_hunk(new_bytes) + literal_hunk(old_bytes);
}

}  // namespace hextab
