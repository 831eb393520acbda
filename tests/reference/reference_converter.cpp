/*
 * Turns the text of a table file into the bytes its hex digit pairs spell. convert first reads the
 * whole file through a TextStream into slots of at most 99 characters, then scans the slots in
 * order. No scan state passes from one slot to the next, so where a read is cut decides which
 * pairs count. utf16_of stands apart: it judges the raw bytes without the stream.
 */
#include "reference_converter.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace reference {
namespace {

constexpr long line_store_slots = 2'000'000;
constexpr int slot_size = 100;
constexpr int end_of_input = -1;

// Reads a file the way a text-mode stream does.
class TextStream {
 public:
  explicit TextStream(std::span<const std::uint8_t> file) : file_(file) {}

  int get() {
    if (ended_ || at_ == file_.size()) {
      ended_ = true;
      return end_of_input;
    }
    const std::uint8_t c = file_[at_++];
    if (c == 0x1A) {
      ended_ = true;
      return end_of_input;
    }
    // Only a CR directly before a line feed disappears: CR CR LF gives one CR, then the line feed.
    if (c == '\r' && at_ < file_.size() && file_[at_] == '\n') {
      ++at_;
      return '\n';
    }
    return c;
  }

  // Becomes true when get meets the end, not when it hands out the last byte. After a final line
  // feed convert therefore makes one more read, which is counted but stores no slot.
  bool at_end() const { return ended_; }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

struct Slot {
  std::array<char, slot_size> text{};
  int length = 0;  // characters stored, NULs included
};

// One bounded line read: at most 99 characters, stopping after a line feed.
// Returns false when it found no character at all.
bool read_line(TextStream& stream, Slot& slot) {
  int c = 0;
  while (slot.length < slot_size - 1 && (c = stream.get()) != end_of_input) {
    slot.text[slot.length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  slot.text[slot.length] = '\0';
  return slot.length > 0;
}

enum State { idle, one_digit, two_digits };

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_separator(unsigned char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// Scans one slot from its first byte up to its first NUL. When the slot holds
// the very end of the text, a pair left waiting there is closed by it.
void scan_slot(const Slot& slot, bool ends_text, std::vector<std::uint8_t>& out) {
  State state = idle;
  unsigned pending = 0;
  for (int i = 0; i < slot_size; ++i) {
    const auto c = static_cast<unsigned char>(slot.text[i]);
    if (c == '\0') {
      // A NUL at slot.length is the terminator; one before it came from the file and closes
      // nothing.
      if (ends_text && i == slot.length && state == two_digits)
        out.push_back(static_cast<std::uint8_t>(pending));
      return;
    }
    const int value = digit_value(c);
    if (value >= 0) {
      if (state == idle) {
        pending = static_cast<unsigned>(value);
        state = one_digit;
      } else if (state == one_digit) {
        pending = pending * 16 + static_cast<unsigned>(value);
        state = two_digits;
      } else {
        // The third digit is dropped along with the pair, so ABCDE and a space give DE.
        pending = 0;
        state = idle;
      }
    } else if (is_separator(c)) {
      if (state == two_digits) out.push_back(static_cast<std::uint8_t>(pending));
      pending = 0;
      state = idle;
    } else {
      pending = 0;
      state = idle;
    }
  }
}

}  // namespace

Conversion convert(std::span<const std::uint8_t> file) {
  Conversion result;
  TextStream stream(file);
  std::vector<Slot> slots;
  for (;;) {
    if (stream.at_end()) break;
    // Checked before each read. A file that has not met its end after 2,000,000 reads returns with
    // bytes empty, since no slot has been scanned yet.
    if (result.line_reads == line_store_slots) {
      result.too_long = true;
      return result;
    }
    Slot slot;
    ++result.line_reads;
    if (read_line(stream, slot)) slots.push_back(slot);
  }
  for (std::size_t k = 0; k < slots.size(); ++k) {
    scan_slot(slots[k], k + 1 == slots.size(), result.bytes);
  }
  return result;
}

Utf16 utf16_of(std::span<const std::uint8_t> file) {
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) return Utf16::little_endian;
  if (file.size() >= 2 && file[0] == 0xFE && file[1] == 0xFF) return Utf16::big_endian;
  std::size_t judged = std::min<std::size_t>(file.size(), 512);
  for (std::size_t at = 0; at < judged; ++at) {
    if (file[at] == '\n') {
      // A little-endian line feed has its NUL in the next byte, so the range ends two past the
      // line feed's offset.
      judged = std::min(judged, std::max<std::size_t>(at + 2, 4));
      break;
    }
  }
  if (judged < 3) return Utf16::no;
  bool nul_at_even = true;
  bool nul_at_odd = true;
  for (std::size_t at = 0; at < judged; ++at) {
    if (file[at] != 0) (at % 2 == 0 ? nul_at_even : nul_at_odd) = false;
  }
  // Bytes that are all NUL leave both flags set and match neither order.
  if (nul_at_odd && !nul_at_even) return Utf16::little_endian;
  if (nul_at_even && !nul_at_odd) return Utf16::big_endian;
  return Utf16::no;
}

}  // namespace reference
