// Where raw bytes come from: a file, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hextab {

class ByteSource {
 public:
  struct Result {
    std::size_t count = 0;  // 0 at the end
    int error = 0;          // an errno value when the read failed
  };
  virtual Result read(std::uint8_t* buffer, std::size_t capacity) = 0;

 protected:
  ~ByteSource() = default;
};

}  // namespace hextab
