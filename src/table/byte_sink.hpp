// Where converted bytes go: a file, a counter, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hextab {

class ByteSink {
 public:
  virtual void write(const std::uint8_t* bytes, std::size_t size) = 0;

  // Room for `size` bytes, written in place and then handed over by add();
  // a sink that keeps a buffer of its own overrides both to save a copy.
  virtual std::uint8_t* room(std::size_t size) {
    if (scratch_.size() < size) scratch_.resize(size);
    return scratch_.data();
  }
  virtual void add(std::size_t size) { write(scratch_.data(), size); }

 protected:
  ~ByteSink() = default;

 private:
  std::vector<std::uint8_t> scratch_;
};

// Holds all that is written: for a table whose every byte changes, which
// is kept whole until it is known.
class HeldBytes final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    held.insert(held.end(), bytes, bytes + size);
  }
  std::vector<std::uint8_t> held;
};

}  // namespace hextab
