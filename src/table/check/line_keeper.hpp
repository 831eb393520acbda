// The stored text of the lines that findings are on, kept from the pass that
// checks them, so that no one reads the table again to show a line or to fix
// it. The text comes by in stretches that stay valid only for a while, and a
// line may straddle several: the part of the line going on is carried from
// one stretch to the next, and a line is kept whole only when asked for.
// The reader drops a CR before a line feed; where it did, the kept line ends
// in CR LF again, as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "table/fix_limits.hpp"

namespace hextab::check {

class LineKeeper {
 public:
  // Bytes of a line held before its line feed: a longer line is kept cut
  // there, as going on.
  static constexpr std::size_t longest_held = longest_handed_line;

  // A stretch of text comes: `crlf_ends` are the offsets in it of the line
  // feeds that a dropped CR came before.
  void stretch_begins(std::span<const std::uint8_t> text,
                      std::span<const std::uint32_t> crlf_ends) {
    text_ = text;
    crlf_ends_ = crlf_ends;
  }

  // Whether the line feed at `at` in the stretch came after a CR that the
  // reader dropped.
  bool ends_crlf(const std::uint8_t* at) const;

  // The stretch is done with: the part of its last line carried on.
  void stretch_ends();

  // Keeps the line going on at `end` in the stretch, from its start up to
  // `end`, and its line end when `end` is a line feed; a line that the
  // stretch ends before its line feed is kept so far, as going on.
  void keep_line_to(const std::uint8_t* end);

  // The text has ended: keeps the line that was going on, as carried.
  void keep_carried_line();

  // Bytes as stored after the end of the text (a Ctrl-Z and what follows)
  // that belong to the line carried, up to its line feed.
  void carry_on(std::span<const std::uint8_t> stored);
  // The carried line has neither ended nor reached the bound.
  bool carried_wants_more() const { return !carried_ended_ && !carried_cut_; }

  // The line kept last: empty when none was.
  std::string_view kept() const { return kept_; }
  bool kept_goes_on() const { return kept_cut_ || kept_open_; }

  // The line kept last stopped where its stretch did, before its line feed
  // and within the bound: the bytes as stored after that stretch may give
  // the rest of it (keep_on), or show that the table ended (end_kept).
  bool kept_wants_more() const { return kept_open_; }
  void keep_on(std::span<const std::uint8_t> stored);
  void end_kept() { kept_open_ = false; }

 private:
  // Appends `bytes` to `line` up to the bound; sets `cut` past it.
  static void append_bounded(std::string& line, bool& cut, const std::uint8_t* begin,
                             const std::uint8_t* end);
  // Where the line going on at `at` begins in the stretch: its start, when
  // it began in a stretch before.
  const std::uint8_t* line_start(const std::uint8_t* at) const;

  std::span<const std::uint8_t> text_;
  std::span<const std::uint32_t> crlf_ends_;
  std::string carried_;  // of the line going on, from stretches before this one
  bool carried_cut_ = false;
  bool carried_ended_ = false;  // a line feed came after the text's end
  std::string kept_;
  bool kept_cut_ = false;
  bool kept_open_ = false;
};

}  // namespace hextab::check
