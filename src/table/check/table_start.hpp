// What the first bytes of a table say it is: plain text, UTF-16 text, or
// bytes that look binary. Until they say, the checker holds its findings:
// a UTF-16 or a binary table gets one finding for the whole of it instead.
//
// UTF-16 is told from the bytes as stored (Utf16Detector), the binary look
// from the bytes that are not separators (BinaryStart); both may want the
// bytes after the Ctrl-Z that ends the text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "table/check/binary_start.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

class TableStart {
 public:
  enum class Encoding : std::uint8_t { unknown, plain, utf_16, binary };

  Encoding encoding() const { return encoding_; }
  bool known() const { return encoding_ != Encoding::unknown; }

  // The next byte of the text; `cr_left_out`: it is a line feed that the
  // reader joined to the CR before it, which UTF-16 is told with. Returns
  // whether the bytes so far decide.
  bool take_text_byte(std::uint8_t c, bool cr_left_out) {
    if (!utf_16_.decided()) {
      if (c == '\n') {
        const std::string_view stored = stored_line_end(cr_left_out);
        utf_16_.take({reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()});
      } else {
        utf_16_.take(c);
      }
    }
    binary_.take(c);
    return utf_16_.decided() && (utf_16_.order() != Utf16Order::none || binary_.full());
  }

  // The start was found to be plain text before (by a walk that this one
  // takes up).
  void set_plain() { encoding_ = Encoding::plain; }

  // Whether bytes as stored after the Ctrl-Z that ended the text may still
  // tell; take_stored() takes them.
  bool wants_more() const {
    return encoding_ == Encoding::unknown && (!utf_16_.decided() || !binary_.full());
  }
  void take_stored(std::span<const std::uint8_t> bytes) {
    utf_16_.take(bytes);
    binary_.take(bytes);
  }

  // Decides on the bytes taken so far: UTF-16, else whether they look
  // binary.
  Encoding settle() {
    utf_16_.settle();
    if (utf_16_.order() != Utf16Order::none) {
      encoding_ = Encoding::utf_16;
    } else {
      encoding_ = binary_.looks_binary() ? Encoding::binary : Encoding::plain;
    }
    return encoding_;
  }

  // Whether the table is UTF-16, decided now if the table was too short to
  // tell before (what follows a Ctrl-Z may still tell whether the start
  // looks binary).
  bool is_utf_16() {
    if (encoding_ != Encoding::unknown) return encoding_ == Encoding::utf_16;
    utf_16_.settle();
    return utf_16_.order() != Utf16Order::none;
  }

  // The one finding's text, once settled as binary or as UTF-16.
  std::string binary_text() const;
  std::string utf_16_text() const;

 private:
  Encoding encoding_ = Encoding::unknown;
  Utf16Detector utf_16_;
  BinaryStart binary_;
};

}  // namespace hextab::check
