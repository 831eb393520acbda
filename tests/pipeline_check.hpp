// Runs one table file through the tool's pipeline in many ways (whole, in
// small blocks, through reads of random lengths) and scans its text in spans
// split at random points, comparing every outcome with the reference model.
// Shared by the differential test and the fuzz target; plain C++, no test
// framework, no POSIX calls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "reference_converter.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/read/scanner/scanner_internal.hpp"
#include "table/read/text_reader.hpp"
#include "test_support.hpp"

namespace hextab::testing {

// splitmix64: the same numbers on every platform and compiler, so a seed
// printed by a failure replays anywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // 0 to n - 1 (0 when n is 0).
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(next() % static_cast<std::uint64_t>(n));
  }
  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  std::uint64_t state_;
};

// FNV-1a over the bytes: a seed that depends on every byte of an input.
inline std::uint64_t seed_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3u;
  return hash;
}

// Hands out memory in reads of 1 to max_read bytes, lengths picked at random.
class ChoppySource final : public ByteSource {
 public:
  ChoppySource(std::span<const std::uint8_t> bytes, std::size_t max_read, std::uint64_t seed)
      : bytes_(bytes), max_read_(max_read), random_(seed) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t want = 1 + random_.below(max_read_);
    const std::size_t count = std::min({capacity, want, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return {count, 0};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t max_read_;
  Random random_;
  std::size_t at_ = 0;
};

// One way of handing a file to convert_stream.
struct Feed {
  std::size_t block_size = TextReader::default_block_size;
  std::size_t max_read = 0;  // 0: every read as long as the block allows
  std::uint64_t read_seed = 0;
};

inline std::string describe(const Feed& feed) {
  std::string shown = "blocks of " + std::to_string(feed.block_size);
  if (feed.max_read != 0) {
    char seed[24];
    std::snprintf(seed, sizeof seed, "0x%016llX", static_cast<unsigned long long>(feed.read_seed));
    shown += ", reads of 1 to " + std::to_string(feed.max_read) + " bytes (read seed " + seed + ")";
  }
  return shown;
}

// Returns read(source), where source hands out `file` as `feed` says: in
// reads as long as asked for, or of random lengths.
template <class Read>
auto read_fed(std::span<const std::uint8_t> file, const Feed& feed, Read read) {
  if (feed.max_read == 0) {
    MemorySource source(file);
    return read(static_cast<ByteSource&>(source));
  }
  ChoppySource source(file, feed.max_read, feed.read_seed);
  return read(static_cast<ByteSource&>(source));
}

// Gives the pipeline exactly the room it asks for, so that a sanitizer sees
// any write past it; keeps what it is given.
class ExactSink final : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }
  // A new allocation only when the size asked for changes.
  std::uint8_t* room(std::size_t size) override {
    if (room_ == nullptr || size != room_capacity_) {
      room_ = std::make_unique<std::uint8_t[]>(size);
      room_capacity_ = size;
    }
    room_size_ = size;
    return room_.get();
  }
  void add(std::size_t size) override {
    if (size > room_size_) {
      overfilled_ = true;
      size = room_size_;
    }
    write(room_.get(), size);
    room_size_ = 0;
  }

  std::vector<std::uint8_t> bytes_;
  bool overfilled_ = false;  // add() claimed more bytes than room() gave

 private:
  std::unique_ptr<std::uint8_t[]> room_;
  std::size_t room_capacity_ = 0;  // of room_
  std::size_t room_size_ = 0;      // that add() may claim
};

struct PipelineRun {
  StreamResult result;
  std::vector<std::uint8_t> bytes;
  bool overfilled = false;
};

inline PipelineRun run_pipeline(std::span<const std::uint8_t> file, const Feed& feed) {
  ExactSink sink;
  const StreamResult result = read_fed(file, feed, [&](ByteSource& source) {
    return convert_stream(source, sink, feed.block_size);
  });
  return {result, std::move(sink.bytes_), sink.overfilled_};
}

inline std::string show(const reference::Conversion& c) {
  if (c.too_long) return "too long";
  return "line_reads " + std::to_string(c.line_reads) + ", " + std::to_string(c.bytes.size()) +
         " bytes: [" + hex(c.bytes) + "]";
}

inline std::string show(const PipelineRun& run) {
  if (run.overfilled) return "added more bytes than the room it asked for";
  if (run.result.read_error != 0) return "read error " + std::to_string(run.result.read_error);
  if (run.result.too_long) return "too long";
  return "line_reads " + std::to_string(run.result.line_reads) + ", " +
         std::to_string(run.bytes.size()) + " bytes: [" + hex(run.bytes) + "]";
}

// When too long, the tool writes no output at all, so its bytes are not compared.
inline bool same_result(const reference::Conversion& want, const PipelineRun& got) {
  if (got.overfilled || got.result.read_error != 0 || got.result.too_long != want.too_long)
    return false;
  return want.too_long || (got.result.line_reads == static_cast<std::uint64_t>(want.line_reads) &&
                           got.bytes == want.bytes);
}

// The text a file reads as, written apart from TextReader: the first Ctrl-Z
// ends it, and a CR right before a LF is dropped.
inline std::vector<std::uint8_t> text_of(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> text;
  const auto end = std::find(file.begin(), file.end(), std::uint8_t{0x1A});
  for (auto at = file.begin(); at != end; ++at) {
    if (*at == '\r' && at + 1 != end && at[1] == '\n') continue;
    text.push_back(*at);
  }
  return text;
}

// A way of calling the scanner: the public entry point, or one path of it.
struct ScanPath {
  const char* name;
  bool public_entry;
  detail::ChunkScanner chunks;
};

// Every way of calling the scanner that this processor can run, and no
// other: a path its processor lacks would stop the tests with an illegal
// instruction.
inline std::vector<ScanPath> scan_paths() {
  std::vector<ScanPath> paths{{"scan_text", true, nullptr}, {"bytewise", false, nullptr}};
  for (const detail::ChunkPath& chunks : detail::chunk_paths()) {
    if (chunks.runs_here) paths.push_back({chunks.name, false, chunks.scan});
  }
  return paths;
}

// Span lengths that add up to `total`: short ones, ones around a chunk, long
// ones that the vector paths take, and now and then an empty one.
inline std::vector<std::size_t> random_spans(std::size_t total, Random& random) {
  std::vector<std::size_t> spans;
  std::size_t left = total;
  while (left > 0) {
    std::size_t length = 0;
    switch (random.below(5)) {
      case 0:
        length = random.below(4);
        break;
      case 1:
        length = 1 + random.below(70);
        break;
      case 2:
        length = 62 + random.below(8);
        break;
      case 3:
        length = 66 + random.below(300);
        break;
      default:
        length = 128 + random.below(2048);
        break;
    }
    length = std::min(length, left);
    spans.push_back(length);
    left -= length;
  }
  return spans;
}

struct Scanned {
  std::vector<std::uint8_t> bytes;  // finish_text's byte included
  ScanState state;                  // as the last span left it, before finish_text
};

// Scans `text` in the given spans, each copied to its own allocation and
// given an output buffer of exactly scan_capacity(), so that a sanitizer sees
// any read or write outside them; then ends the text.
inline Scanned scan_in_spans(std::span<const std::uint8_t> text, const ScanPath& path,
                             std::span<const std::size_t> spans) {
  Scanned result;
  std::size_t at = 0;
  for (const std::size_t length : spans) {
    const std::vector<std::uint8_t> piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                                          text.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::vector<std::uint8_t> out(scan_capacity(length));
    const std::size_t count =
        path.public_entry ? scan_text(piece, result.state, out.data())
                          : detail::scan_text_with(path.chunks, piece, result.state, out.data());
    result.bytes.insert(result.bytes.end(), out.begin(),
                        out.begin() + static_cast<std::ptrdiff_t>(count));
    at += length;
  }
  std::uint8_t last[1];
  ScanState ending = result.state;
  const std::size_t count = finish_text(ending, last);
  result.bytes.insert(result.bytes.end(), last, last + count);
  return result;
}

inline std::string show(const Scanned& s) {
  return "pieces_completed " + std::to_string(s.state.pieces_completed) + ", pair " +
         std::to_string(static_cast<int>(s.state.pair)) + ", piece_length " +
         std::to_string(s.state.piece_length) + ", " + std::to_string(s.bytes.size()) +
         " bytes: [" + hex(s.bytes) + "]";
}

inline std::string show_spans(std::span<const std::size_t> spans) {
  std::string shown;
  for (const std::size_t length : spans)
    shown += (shown.empty() ? "" : " ") + std::to_string(length);
  return "{" + shown + "}";
}

// What the scanner carries after the same text must not depend on how the
// text was split. (pending_byte is left out: its meaning depends on `pair`,
// and a waiting pair shows in the bytes once finish_text closes it.)
inline bool same_state(const ScanState& a, const ScanState& b) {
  return a.pair == b.pair && a.piece_length == b.piece_length &&
         a.pieces_completed == b.pieces_completed;
}

struct CheckPlan {
  std::vector<Feed> feeds;
  std::uint64_t split_seed = 0;
  int split_rounds = 2;             // random splits per scanner path
  bool every_split_in_two = false;  // also each split into two spans, per path
};

// Describes the first way in which the tool differs from the reference on
// `file`, or returns an empty string when every run agrees.
inline std::string first_difference(std::span<const std::uint8_t> file, const CheckPlan& plan) {
  const reference::Conversion want = reference::convert(file);
  for (const Feed& feed : plan.feeds) {
    const PipelineRun got = run_pipeline(file, feed);
    if (!same_result(want, got)) {
      return "convert_stream, " + describe(feed) + ":\n  tool:      " + show(got) +
             "\n  reference: " + show(want);
    }
  }

  const std::vector<std::uint8_t> text = text_of(file);
  Random random(plan.split_seed);
  for (const ScanPath& path : scan_paths()) {
    const std::size_t whole_span[] = {text.size()};
    const Scanned whole = scan_in_spans(text, path, whole_span);
    if (!want.too_long &&
        (whole.bytes != want.bytes ||
         whole.state.pieces_completed + 1 != static_cast<std::uint64_t>(want.line_reads))) {
      return std::string("scan of the whole text in one call, ") + path.name +
             ":\n  tool:      " + show(whole) + "\n  reference: " + show(want);
    }
    const auto split_difference = [&](std::span<const std::size_t> spans) -> std::string {
      const Scanned split = scan_in_spans(text, path, spans);
      if (split.bytes == whole.bytes && same_state(split.state, whole.state)) return {};
      return std::string("scan split into spans ") + show_spans(spans) + ", " + path.name +
             ":\n  split:    " + show(split) + "\n  one call: " + show(whole);
    };
    for (int round = 0; round < plan.split_rounds; ++round) {
      const std::vector<std::size_t> spans = random_spans(text.size(), random);
      if (std::string d = split_difference(spans); !d.empty()) return d;
    }
    for (std::size_t at = 1; plan.every_split_in_two && at < text.size(); ++at) {
      const std::size_t spans[] = {at, text.size() - at};
      if (std::string d = split_difference(spans); !d.empty()) return d;
    }
  }
  return {};
}

}  // namespace hextab::testing
