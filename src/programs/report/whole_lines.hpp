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

  // `line_end_bytes`: what each line feed becomes on its way out (2 where
  // the write makes it CR LF), so that whole_write counts the bytes written.
  explicit WholeLineWriter(Write write, std::size_t line_end_bytes = 1)
      : write_(std::move(write)), line_end_bytes_(line_end_bytes) {}

  // Held until the next piece would pass whole_write; a piece longer than
  // that goes out at once, in one write of its own.
  void put(std::string_view piece);
  // Writes what is held; 0, or the errno value of the first write that
  // failed (after which nothing more is written).
  int flush();

 private:
  void write_out(std::string_view bytes);
  std::size_t written_size(std::string_view bytes) const;

  Write write_;
  std::size_t line_end_bytes_;
  std::string held_;
  std::size_t held_size_ = 0;  // held_ as written
  int error_ = 0;
};

}  // namespace hextab
