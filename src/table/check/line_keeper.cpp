#include "table/check/line_keeper.hpp"

#include <algorithm>
#include <iterator>

#include "table/byte_search.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

void LineKeeper::append_bounded(std::string& line, bool& cut, const std::uint8_t* begin,
                                const std::uint8_t* end) {
  const auto size = static_cast<std::size_t>(end - begin);
  // Clamping keeps the unsigned subtraction from wrapping, should the line already be longer than
  // longest_held.
  const std::size_t room = longest_held - std::min(line.size(), longest_held);
  line.append(reinterpret_cast<const char*>(begin), std::min(size, room));
  if (size > room) cut = true;
}

const std::uint8_t* LineKeeper::line_start(const std::uint8_t* at) const {
  const std::uint8_t* begin = text_.data();
  const auto before = std::make_reverse_iterator(at);
  const auto line_feed = std::find(before, std::make_reverse_iterator(begin), '\n');
  return line_feed.base();  // just after the line feed, or the stretch's start
}

void LineKeeper::stretch_ends() {
  const std::uint8_t* begin = text_.data();
  const std::uint8_t* end = begin + text_.size();
  // Most stretches hold a line feed; a line longer than a stretch holds
  // none, and is then only looked through forwards.
  if (find_byte(begin, end, '\n') == end) {
    append_bounded(carried_, carried_cut_, begin, end);
    return;
  }
  carried_.clear();
  carried_cut_ = false;
  // When the stretch ends in a line feed, line_start gives end itself and nothing is carried.
  append_bounded(carried_, carried_cut_, line_start(end), end);
}

void LineKeeper::keep_line_to(const std::uint8_t* end) {
  const std::uint8_t* begin = line_start(end);
  kept_.clear();
  kept_cut_ = false;
  kept_open_ = false;
  if (begin == text_.data()) {
    kept_ = carried_;
    kept_cut_ = carried_cut_;
  }
  append_bounded(kept_, kept_cut_, begin, end);
  if (end == text_.data() + text_.size() || *end != '\n') {
    kept_open_ = !kept_cut_;  // what comes after it is not held yet
    return;
  }
  // The line end as stored: a CR that the reader left out, within the
  // bound, and the line feed.
  const std::string_view line_end = stored_line_end(ends_crlf(end));
  const auto* cr = reinterpret_cast<const std::uint8_t*>(line_end.data());
  append_bounded(kept_, kept_cut_, cr, cr + line_end.size() - 1);
  if (!kept_cut_) kept_ += '\n';
}

bool LineKeeper::ends_crlf(const std::uint8_t* at) const {
  const auto offset = static_cast<std::uint32_t>(at - text_.data());
  return std::binary_search(crlf_ends_.begin(), crlf_ends_.end(), offset);
}

void LineKeeper::keep_carried_line() {
  kept_ = carried_;
  kept_cut_ = carried_cut_;
}

void LineKeeper::keep_on(std::span<const std::uint8_t> stored) {
  if (!kept_open_) return;
  const std::uint8_t* begin = stored.data();
  const std::uint8_t* end = begin + stored.size();
  const std::uint8_t* line_feed = find_byte(begin, end, '\n');
  append_bounded(kept_, kept_cut_, begin, line_feed);
  if (kept_cut_ || line_feed != end) kept_open_ = false;
  if (line_feed != end && !kept_cut_) kept_ += '\n';
}

void LineKeeper::carry_on(std::span<const std::uint8_t> stored) {
  if (!carried_wants_more()) return;
  const std::uint8_t* begin = stored.data();
  const std::uint8_t* end = begin + stored.size();
  const std::uint8_t* line_feed = find_byte(begin, end, '\n');
  carried_ended_ = line_feed != end;
  append_bounded(carried_, carried_cut_, begin, line_feed);
  if (carried_ended_ && !carried_cut_) carried_ += '\n';
}

}  // namespace hextab::check
