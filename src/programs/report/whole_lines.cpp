/*
 * Joins pieces into bounded writes, measuring them as they will be written, after line feeds are
 * expanded.
 */
#include "programs/report/whole_lines.hpp"

#include <algorithm>

namespace hextab {

std::size_t WholeLineWriter::written_size(std::string_view bytes) const {
  if (line_end_bytes_ == 1) return bytes.size();
  const auto line_feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  // With two-byte line ends, "ab\n" counts as 4.
  return bytes.size() + line_feeds * (line_end_bytes_ - 1);
}

void WholeLineWriter::put(std::string_view piece) {
  const std::size_t size = written_size(piece);
  // Flushing before the direct write below keeps an oversized piece behind those put earlier.
  if (held_size_ + size > whole_write) flush();
  if (size > whole_write) {
    write_out(piece);
    return;
  }
  if (held_.capacity() < whole_write) held_.reserve(whole_write);
  held_.append(piece);
  held_size_ += size;
}

int WholeLineWriter::flush() {
  if (!held_.empty()) write_out(held_);
  held_.clear();
  held_size_ = 0;
  return error_;
}

void WholeLineWriter::write_out(std::string_view bytes) {
  // The first error sticks, so later pieces are dropped.
  if (error_ == 0) error_ = write_(bytes);
}

}  // namespace hextab
