/*
 * Joins pieces into bounded writes by their plain size; put flushes first, so order is kept.
 */
#include "programs/whole_lines.hpp"

namespace hextab {

void WholeLineWriter::put(std::string_view piece) {
  if (held_.size() + piece.size() > whole_write) flush();
  if (piece.size() > whole_write) {
    write_out(piece);
    return;
  }
  if (held_.capacity() < whole_write) held_.reserve(whole_write);
  held_.append(piece);
}

int WholeLineWriter::flush() {
  if (!held_.empty()) write_out(held_);
  held_.clear();
  return error_;
}

void WholeLineWriter::write_out(std::string_view bytes) {
  // After one failure write_ is not called again, and flush keeps returning that error.
  if (error_ == 0) error_ = write_(bytes);
}

}  // namespace hextab
