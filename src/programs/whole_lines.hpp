// Gathers a report's pieces, each one or more whole lines (a finding and its
// source lines), into writes that end where a piece ends. A pipe keeps a
// write of up to 4096 bytes whole, and a file opened for appending keeps
// each write together: programs that share one (make -j) never tear each
// other's lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hextab {

class WholeLineWriter {
 public:
  // What a pipe keeps whole (PIPE_BUF on Linux, the least POSIX allows).
  static constexpr std::size_t whole_write = 4096;
  // Writes the bytes in one system call where the system takes them so;
  // returns 0 or an errno value.
  using Write = std::function<int(std::string_view)>;

  explicit WholeLineWriter(Write write) : write_(std::move(write)) {}

  // Held until the next piece would pass whole_write; a piece longer than
  // that goes out at once, in one write of its own.
  void put(std::string_view piece);
  // Writes what is held; 0, or the errno value of the first write that
  // failed (after which nothing more is written).
  int flush();

 private:
  void write_out(std::string_view bytes);

  Write write_;
  std::string held_;
  int error_ = 0;
};

}  // namespace hextab
