// Small helpers shared by the unit tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/byte_sink.hpp"
#include "table/dump/table_dump.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/text_reader.hpp"

namespace hextab::testing {

// A byte for each position that no short period repeats: a stream whose
// bytes show where each came from.
inline std::uint8_t byte_at(std::size_t at) {
  return static_cast<std::uint8_t>((at * 131 + at / 251) & 0xFF);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Shows bytes as hex, for failure messages.
inline std::string hex(std::span<const std::uint8_t> bytes) {
  std::string shown;
  char pair[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", b);
    shown += pair;
  }
  if (!shown.empty()) shown.pop_back();
  return shown;
}

// Shows text as a C string literal, for failure messages.
inline std::string literal(std::string_view text) {
  std::string shown = "\"";
  char escaped[8];
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '"' || c == '\\') {
      shown += '\\';
      shown += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X\"\"", c);
      shown += escaped;
    } else {
      shown += ch;
    }
  }
  return shown + "\"";
}

// Ends a fuzz run on its first difference: prints the input as a literal to
// paste into a test, and what differed, then aborts so the fuzzer keeps it.
[[noreturn]] inline void abort_with_input(const char* subject, std::span<const std::uint8_t> input,
                                          const std::string& difference) {
  const std::string shown =
      literal(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  std::fprintf(stderr, "\n%s goes wrong on this %zu-byte input:\n%s\n%s\n", subject, input.size(),
               shown.c_str(), difference.c_str());
  std::fflush(stderr);
  std::abort();
}

// The table of `bytes`, handed to the formatter in blocks of the given sizes
// (the rest in one block after them).
inline std::string format_in_blocks(std::span<const std::uint8_t> bytes, TableLayout layout,
                                    detail::LineFormatter lines,
                                    const std::vector<std::size_t>& blocks) {
  TableFormatter formatter(layout, lines);
  std::vector<std::uint8_t> out;
  std::size_t at = 0;
  auto add = [&](std::size_t size) {
    const std::size_t before = out.size();
    out.resize(before + TableFormatter::capacity(size));
    out.resize(before + formatter.format(bytes.subspan(at, size), out.data() + before));
    at += size;
  };
  for (const std::size_t block : blocks) add(std::min(block, bytes.size() - at));
  add(bytes.size() - at);
  const std::size_t before = out.size();
  out.resize(before + TableFormatter::capacity(0));
  out.resize(before + formatter.finish(out.data() + before));
  return {out.begin(), out.end()};
}

// Hands out memory in reads of at most `read_size` bytes.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes, std::size_t read_size = SIZE_MAX)
      : bytes_(bytes), read_size_(read_size) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t count = std::min({capacity, read_size_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return {count, 0};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t read_size_;
  std::size_t at_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }
  std::vector<std::uint8_t> bytes_;
};

struct MemoryRun {
  StreamResult result;
  std::vector<std::uint8_t> bytes;
};

// The whole pipeline on a file's bytes, without files.
inline MemoryRun convert_memory(std::span<const std::uint8_t> file,
                                std::size_t block_size = TextReader::default_block_size,
                                std::size_t read_size = SIZE_MAX) {
  MemorySource source(file, read_size);
  MemorySink sink;
  const StreamResult result = convert_stream(source, sink, block_size);
  return {result, std::move(sink.bytes_)};
}

}  // namespace hextab::testing
