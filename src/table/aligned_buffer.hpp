// A heap buffer on a page boundary. Copies between the kernel and a buffer
// that is not 32-byte aligned run several times slower on some processors,
// and the tool's reads and writes are all such copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace hextab {

class AlignedBuffer {
 public:
  static constexpr std::size_t alignment = 4096;

  explicit AlignedBuffer(std::size_t size)
      : bytes_(new (std::align_val_t{alignment}) std::uint8_t[size]), size_(size) {}

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(std::uint8_t* bytes) const {
      ::operator delete[](bytes, std::align_val_t{alignment});
    }
  };
  std::unique_ptr<std::uint8_t[], Release> bytes_;
  std::size_t size_;
};

}  // namespace hextab
