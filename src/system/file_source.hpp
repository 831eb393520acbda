// An open file as the source of a table's text.
#pragma once

#include "system/platform.hpp"
#include "table/byte_source.hpp"

namespace hextab {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const auto got = file_.read(buffer, capacity);
    return {got.count, got.error};
  }

 private:
  platform::File& file_;
};

}  // namespace hextab
