/*
 * Finishes a line that word_byte, word_ended and gave have followed: end turns what they gathered
 * into one warning, or an empty text, and resets the state for the next line. Because kind_ and
 * bytes_ are reset too, address, finding_kind, code and finding_column have to be read before end
 * is called.
 */
#include "table/check/line_kind.hpp"

#include "table/check/finding_text.hpp"
#include "table/check/table_shape.hpp"
#include "table/count_of.hpp"

namespace hextab::check {

std::optional<std::uint64_t> LineKind::address() const {
  if (kind_ != Kind::address || !address_alone_) return std::nullopt;
  return address_of(address_word_);
}

std::string LineKind::end() {
  std::string warning;
  if (kind_ == Kind::trailing && bytes_ == 0) {
    warning = "trailing comment: hextab has no comments, and its words give no byte";
  } else if (kind_ == Kind::address && bytes_ == 0) {
    warning = "address line gives no byte: hextab has no addresses";
  } else if (judged_whole() && bytes_ > 0) {
    std::string list;
    // gave goes on counting past the eight bytes it stores, so a line of 10 bytes lists eight and
    // then " ...".
    for (std::uint64_t i = 0; i < bytes_ && i < listed_bytes; ++i) {
      if (i > 0) list += ' ';
      list += hex_byte(listed_[static_cast<std::size_t>(i)]);
    }
    if (bytes_ > listed_bytes) list += " ...";
    const char* what = kind_ == Kind::address    ? "address line"
                       : kind_ == Kind::trailing ? "trailing comment"
                                                 : "comment line";
    warning = std::string(what) + " gives " + count_of(bytes_, "byte", "bytes") + ", " + list +
              ", " + (bytes_ > 1 ? "the first from " : "from ") + first_giving_word_ +
              ": hextab has no " + (kind_ == Kind::address ? "addresses" : "comments");
  }
  // The first giving word, its column and listed_ may stay as they are, since gave writes them
  // afresh when it counts from 0.
  kind_ = Kind::blank;
  bytes_ = 0;
  address_word_.clear();
  address_word_ended_ = false;
  address_alone_ = true;
  return warning;
}

}  // namespace hextab::check
