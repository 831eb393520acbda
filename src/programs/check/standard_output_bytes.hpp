// Where --diff and --fix - write: standard output as raw bytes, so that what
// goes there is the same on Windows, gathered and written in large pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/platform.hpp"
#include "table/byte_sink.hpp"

namespace hextab::check_program {

class StandardOutputBytes final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    std::copy_n(bytes, size, room(size));
    add(size);
  }
  // Bytes are made where they are held, a line or a part of one at a time.
  std::uint8_t* room(std::size_t size) override {
    if (held_.size() < size_ + size) held_.resize(std::max(size_ + size, batch));
    return held_.data() + size_;
  }
  void add(std::size_t size) override {
    size_ += size;
    if (size_ >= batch) flush();
  }
  void flush() {
    if (size_ != 0 && error_ == 0) {
      error_ = platform::write_bytes(stdout, {reinterpret_cast<const char*>(held_.data()), size_});
    }
    size_ = 0;
  }
  int close() {
    flush();
    return error_;
  }

 private:
  static constexpr std::size_t batch = std::size_t{1} << 18;
  std::vector<std::uint8_t> held_;
  std::size_t size_ = 0;  // of held_, the bytes waiting
  int error_ = 0;
};

}  // namespace hextab::check_program
