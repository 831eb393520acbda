// How a table is read as text: the facts that the reader, the scanner, the
// checker, the fixer and the counts of line reads all go by, each defined
// here once.
//
// The text is the table as stored, with every CR that a LF follows left out
// (CR LF reads as one LF) and nothing from its first Ctrl-Z on. It is read
// in pieces: a piece ends after a line feed or after its 99th character. A
// word is a run of bytes between separators (space, CR, LF).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "table/byte_search.hpp"

namespace hextab {

// The first Ctrl-Z ends the text: nothing after it is read.
inline constexpr std::uint8_t ctrl_z = 0x1A;

// The CR that the text leaves out before a line feed (CR LF reads as one
// LF), and reads as itself anywhere else.
inline constexpr std::uint8_t carriage_return = '\r';

// The bytes that end a word; of them only the line feed ends a line.
inline constexpr std::array<std::uint8_t, 3> separator_bytes = {' ', carriage_return, '\n'};

constexpr bool is_separator(std::uint8_t c) {
  bool found = false;
  for (const std::uint8_t separator : separator_bytes) found = found || c == separator;
  return found;
}

// What tables hold where a separator belongs, between pairs or after one,
// and what the fixer makes separators of: a comma, a semicolon, a tab.
inline constexpr std::string_view joining_bytes = ",;\t";

constexpr bool is_joining_byte(std::uint8_t c) {
  return joining_bytes.find(static_cast<char>(c)) != std::string_view::npos;
}

// A separator inside a line.
constexpr bool is_word_separator(std::uint8_t c) {
  return c != '\n' && is_separator(c);
}

constexpr bool is_hex_digit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Value of a hex digit; other bytes give values that are never used.
constexpr std::uint8_t nibble_of(std::uint8_t c) {
  return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10) & 0x0F;
}

// Characters in one piece at most: one line read fills a 100-byte slot,
// the last byte of which is its terminating NUL.
inline constexpr std::uint32_t piece_capacity = 99;

// A line of more characters than this is read in several pieces.
inline constexpr std::uint32_t longest_whole_line = piece_capacity - 1;

// The piece that character `offset` (from 0) of a line falls in, from 0:
// every line begins a piece.
constexpr std::uint64_t piece_of(std::uint64_t offset) {
  return offset / piece_capacity;
}

// A CR is left out of the text exactly when `next`, the byte after it as
// stored, is a line feed.
constexpr bool cr_is_dropped_before(std::uint8_t next) {
  return next == '\n';
}

// Characters of the text in the stored bytes [begin, line_end) that a line
// feed at `line_end` ends: a CR just before it is left out.
constexpr std::size_t text_before_line_feed(const std::uint8_t* begin,
                                            const std::uint8_t* line_end) {
  const auto stored = static_cast<std::size_t>(line_end - begin);
  return stored > 0 && line_end[-1] == carriage_return ? stored - 1 : stored;
}

// Whether the last byte of stored bytes handed over in stretches waits for
// the byte after it, which says whether it is read: a CR does.
constexpr bool waits_for_next_byte(std::uint8_t last) {
  return last == carriage_return;
}

// The line end as stored that a line feed of the text stands for: CR LF
// where the CR before it was left out, else the line feed alone.
constexpr std::string_view stored_line_end(bool cr_left_out) {
  return cr_left_out ? std::string_view("\r\n") : std::string_view("\n");
}

// The line end of one line as stored (the line up to its line feed, or the
// last line without one): 2 for CR LF, 1 for LF alone, 0 for none.
constexpr std::size_t stored_line_end_size(std::string_view stored) {
  if (stored.empty() || stored.back() != '\n') return 0;
  return stored.size() >= 2 && stored[stored.size() - 2] == carriage_return ? 2 : 1;
}

// The text of stored bytes handed over in stretches split anywhere: the
// runs of text that each stretch holds, the CRs that a LF follows left out,
// nothing from the first Ctrl-Z on. A CR that ends a stretch is held back
// until the byte after it shows whether it is read. The reader makes its
// text with it, in place.
class StoredText {
 public:
  // Hands `run(from, to)` each run of text in [begin, end), never empty, in
  // order, and returns the Ctrl-Z that ends the text when the stretch holds
  // it, else nullptr. A CR held from the stretch before comes first when it
  // is read, as a run of one byte that stays valid.
  template <class Run>
  const std::uint8_t* take(const std::uint8_t* begin, const std::uint8_t* end, Run&& run) {
    if (ended_) return nullptr;
    const std::uint8_t* const z = find_byte(begin, end, ctrl_z);
    if (z != end) {
      end = z;
      ended_ = true;
    }
    if (holding_cr_ && (begin < end || ended_)) {
      holding_cr_ = false;
      if (begin == end || !cr_is_dropped_before(*begin)) run(&held_cr, &held_cr + 1);
    }
    const std::uint8_t* from = begin;  // where the run going on began
    for (const std::uint8_t* at = begin; at < end;) {
      const std::uint8_t* cr = find_byte(at, end, carriage_return);
      if (cr == end) break;
      if (cr + 1 == end) {
        if (ended_) break;  // the last byte of the text: read as itself
        holding_cr_ = true;
        end = cr;
        break;
      }
      if (cr_is_dropped_before(cr[1])) {
        if (from < cr) run(from, cr);
        from = cr + 1;
      }
      at = cr + 1;
    }
    if (from < end) run(from, end);
    return ended_ ? z : nullptr;
  }

  // The stored bytes have ended: a CR held back is read as itself.
  template <class Run>
  void finish(Run&& run) {
    ended_ = true;
    if (!holding_cr_) return;
    holding_cr_ = false;
    run(&held_cr, &held_cr + 1);
  }

  // A CR ended the last stretch, and what follows it decides.
  bool holding_cr() const { return holding_cr_; }
  // A Ctrl-Z ended the text, or finish() was called.
  bool ended() const { return ended_; }

 private:
  static constexpr std::uint8_t held_cr = carriage_return;

  bool holding_cr_ = false;
  bool ended_ = false;
};

// The UTF-8 byte order mark: not part of the text's pairs or separators,
// but read as part of the first line's first piece.
inline constexpr std::string_view utf_8_byte_order_mark = "\xEF\xBB\xBF";

enum class Utf16Order : std::uint8_t { none, little_endian, big_endian };

// The byte order that a UTF-16 byte order mark in the first two bytes
// gives: FF FE little-endian, FE FF big-endian; none for any other bytes.
constexpr Utf16Order utf_16_bom_order(std::uint8_t first, std::uint8_t second) {
  if (first == 0xFF && second == 0xFE) return Utf16Order::little_endian;
  if (first == 0xFE && second == 0xFF) return Utf16Order::big_endian;
  return Utf16Order::none;
}

// Whether a table is UTF-16, from its first bytes as stored, taken one at a
// time: a byte order mark FF FE or FE FF, or a NUL at every other place
// (always the same one of the two) up to the byte after the first line
// feed, and over two characters at least (an empty first line is one), at
// most `window` bytes. Bytes that are not NUL side by side say that it is
// not.
//
// As stored means before the table is read as text: no CR before a line
// feed left out (UTF-16 writes CR LF as four bytes, two of them NUL, and
// joining a CR to a following LF byte would shift every byte after it), and
// no end at a Ctrl-Z (in UTF-16 a Ctrl-Z is one byte of a character, and
// the fix converts the whole file, what follows it too). So the checker,
// the fixer and the copy the checker keeps for a UTF-16 table's fix all
// decide from the same bytes.
class Utf16Detector {
 public:
  static constexpr std::uint64_t window = 512;
  static constexpr std::uint64_t fewest_bytes = 4;  // of two characters, without a mark

  // Takes the next byte; returns whether the bytes so far decide.
  bool take(std::uint8_t c) {
    const std::uint64_t at = taken_++;
    if (at == 0) first_byte_ = c;
    if (at == 1 && utf_16_bom_order(first_byte_, c) != Utf16Order::none) {
      order_ = utf_16_bom_order(first_byte_, c);
      decided_ = true;
      return true;
    }
    if (c != 0) (at % 2 == 0 ? even_all_nul_ : odd_all_nul_) = false;
    if ((!even_all_nul_ && !odd_all_nul_) || (line_feed_seen_ && taken_ >= fewest_bytes) ||
        taken_ == window) {
      settle();
    } else if (c == '\n') {
      line_feed_seen_ = true;
    }
    return decided_;
  }

  // Takes the next stored bytes, in order, as far as they decide; returns
  // whether they did.
  bool take(std::span<const std::uint8_t> stored) {
    for (std::size_t at = 0; at < stored.size() && !decided_; ++at) take(stored[at]);
    return decided_;
  }

  // Decides on the bytes taken so far, when the text ends before they do.
  void settle() {
    if (decided_) return;
    decided_ = true;
    if (taken_ >= 3 && even_all_nul_ != odd_all_nul_) {
      order_ = odd_all_nul_ ? Utf16Order::little_endian : Utf16Order::big_endian;
    }
  }

  bool decided() const { return decided_; }
  // Once decided: the byte order, or none when the table is not UTF-16.
  Utf16Order order() const { return order_; }

 private:
  std::uint64_t taken_ = 0;
  std::uint8_t first_byte_ = 0;
  bool even_all_nul_ = true;  // every byte at an even offset so far is NUL
  bool odd_all_nul_ = true;
  bool line_feed_seen_ = false;
  bool decided_ = false;
  Utf16Order order_ = Utf16Order::none;
};

// The detector over the first bytes of a table as stored (the whole table
// when it is shorter than what decides).
inline Utf16Order utf16_order(std::span<const std::uint8_t> start) {
  Utf16Detector detector;
  detector.take(start);
  detector.settle();
  return detector.order();
}

}  // namespace hextab
