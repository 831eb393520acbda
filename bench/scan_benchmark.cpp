// The scanning core on whole buffers in memory, one input class at a time,
// on every path this processor runs; then the text reader and the scanner
// together, as the tool runs them, minus the files.
//
// The inputs come from a fixed seed (scan_cases.hpp), so runs compare. Rates
// are bytes of text per second; bench/summarize_scan.py turns many repetitions
// into the best rate and the spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan_cases.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/read/scanner/scanner_internal.hpp"
#include "table/read/text_reader.hpp"

namespace {

using hextab::bench::input_classes;
using hextab::bench::InputClass;
using hextab::bench::Path;
using hextab::bench::paths_here;
using hextab::bench::Text;

void scan_whole_buffer(benchmark::State& state, const Text& text,
                       hextab::detail::ChunkScanner chunks) {
  std::vector<std::uint8_t> out(hextab::scan_capacity(text.size()));
  std::size_t written = 0;
  for (auto _ : state) {
    hextab::ScanState scan;
    written = hextab::detail::scan_text_with(chunks, text, scan, out.data());
    written += hextab::finish_text(scan, out.data() + written);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["out_per_in"] = static_cast<double>(written) / static_cast<double>(text.size());
}

// Serves a buffer in reads of at most the size asked for, like a file.
class MemorySource final : public hextab::ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, count, buffer);
    at_ += count;
    return {count, 0};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The text reader (CR LF to LF) and the scanner, the way convert_stream
// drives them, into one reused output buffer.
void read_and_scan(benchmark::State& state, const Text& text) {
  std::vector<std::uint8_t> out(hextab::scan_capacity(hextab::TextReader::default_block_size));
  std::size_t written = 0;
  for (auto _ : state) {
    MemorySource source(text);
    hextab::TextReader reader(source);
    hextab::ScanState scan;
    written = 0;
    for (auto block = reader.next(); !block.empty(); block = reader.next()) {
      written += hextab::scan_text(block, scan, out.data());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    written += hextab::finish_text(scan, out.data());
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["out_per_in"] = static_cast<double>(written) / static_cast<double>(text.size());
}

// A sink that keeps nothing: convert_stream with the output file left out.
class DiscardSink final : public hextab::ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t size) override {
    benchmark::DoNotOptimize(bytes);
    total += size;
  }
  std::size_t total = 0;
};

void convert_in_memory(benchmark::State& state, const Text& text) {
  std::size_t written = 0;
  for (auto _ : state) {
    MemorySource source(text);
    DiscardSink sink;
    const hextab::StreamResult result = hextab::convert_stream(source, sink);
    benchmark::DoNotOptimize(result);
    written = sink.total;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["out_per_in"] = static_cast<double>(written) / static_cast<double>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Made once, before any timing, and kept for the whole run.
  static std::vector<Text> texts;
  for (const InputClass& input : input_classes) texts.push_back(input.make());

  const std::vector<Path> paths = paths_here();
  for (std::size_t i = 0; i < std::size(input_classes); ++i) {
    for (const Path& path : paths) {
      const std::string name = std::string("scan/") + input_classes[i].name + "/" + path.name;
      benchmark::RegisterBenchmark(name.c_str(), scan_whole_buffer, std::cref(texts[i]),
                                   path.chunks);
    }
  }
  for (std::size_t i : {std::size_t{0}, std::size_t{1}}) {  // table_lf, table_crlf
    const std::string input = input_classes[i].name;
    benchmark::RegisterBenchmark(("read_and_scan/" + input).c_str(), read_and_scan,
                                 std::cref(texts[i]));
    benchmark::RegisterBenchmark(("convert_stream/" + input).c_str(), convert_in_memory,
                                 std::cref(texts[i]));
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
