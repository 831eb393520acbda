#include "table/check/line_kind.hpp"

#include "table/check/finding_text.hpp"
#include "table/count_of.hpp"

namespace hextab::check {

std::string LineKind::end() {
  std::string warning;
  if (judged_whole() && bytes_ > 0) {
    const bool address = kind_ == Kind::address;
    std::string list;
    for (std::uint64_t i = 0; i < bytes_ && i < listed_bytes; ++i) {
      if (i > 0) list += ' ';
      list += hex_byte(listed_[static_cast<std::size_t>(i)]);
    }
    if (bytes_ > listed_bytes) list += " ...";
    warning = std::string(address ? "address" : "comment") + " line gives " +
              count_of(bytes_, "byte", "bytes") + ", " + list + ", " +
              (bytes_ > 1 ? "the first from " : "from ") + first_giving_word_ + ": hextab has no " +
              (address ? "addresses" : "comments");
  }
  kind_ = Kind::blank;
  bytes_ = 0;
  return warning;
}

}  // namespace hextab::check
