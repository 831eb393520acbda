// The stored lines of a table, for the terminal form: read forward once,
// through a handle of their own, as findings ask for them in the order of
// the text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/file_source.hpp"
#include "system/platform.hpp"
#include "table/table_fix.hpp"
#include "table/table_text.hpp"

namespace hextab {

// A stored line without its line end (LF, or CR LF).
inline std::string_view without_line_end(std::string_view stored) {
  return stored.substr(0, stored.size() - stored_line_end_size(stored));
}

class SourceLines {
 public:
  // A line longer than this is kept cut there. One byte past the longest
  // line that is fixed, so that a line cut short is still too long to fix,
  // as the fixer finds it whole.
  static constexpr std::size_t longest_kept = longest_fixed_line + 1;

  // The table is opened when a line is first asked for: a table without
  // findings is never opened twice.
  explicit SourceLines(std::string name) : name_(std::move(name)) {}

  // Line `number` (from 1; never one before a line asked for already), as
  // stored with its line end if it has one: nothing when the table cannot
  // be read that far. Valid until the next call.
  const std::string* line(std::uint64_t number) {
    if (!tried_) {
      tried_ = true;
      opened_ = platform::open_for_reading(name_.c_str(), file_) == 0;
    }
    if (!opened_) return nullptr;
    if (number == shown_number_) return &text_;
    if (number < next_line_) return nullptr;
    for (; next_line_ < number; ++next_line_) {
      if (!to_next_line(nullptr)) return nullptr;
    }
    text_.clear();
    if (to_next_line(&text_)) text_ += '\n';
    ++next_line_;
    shown_number_ = number;
    return &text_;
  }

 private:
  // Reads past the next line feed, keeping what comes before it in `text`
  // (up to longest_kept); false when the table ends first.
  bool to_next_line(std::string* text) {
    for (;;) {
      if (at_ == size_) {
        const platform::File::ReadResult got = file_.read(block_.data(), block_.size());
        at_ = 0;
        size_ = got.error != 0 ? 0 : got.count;
        if (size_ == 0) return false;
      }
      const auto* begin = block_.data() + at_;
      const auto* line_feed =
          static_cast<const std::uint8_t*>(std::memchr(begin, '\n', size_ - at_));
      const std::size_t length =
          line_feed != nullptr ? static_cast<std::size_t>(line_feed - begin) : size_ - at_;
      if (text != nullptr && text->size() < longest_kept) {
        text->append(reinterpret_cast<const char*>(begin),
                     std::min(length, longest_kept - text->size()));
      }
      at_ += length;
      if (line_feed != nullptr) {
        ++at_;
        return true;
      }
    }
  }

  platform::File file_;
  std::string name_;
  bool tried_ = false;
  bool opened_ = false;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(std::size_t{64} << 10);
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint64_t next_line_ = 1;     // the line that begins at at_
  std::uint64_t shown_number_ = 0;  // the line in text_
  std::string text_;
};

}  // namespace hextab
