// The scanning core timed without Google Benchmark, for builds that lack it:
// the 32-bit Windows program runs it under Wine. The same input classes and
// paths as scan_benchmark.cpp, each scanned whole, in repetitions that go
// round every class and path before the next begins, so that a slow spell of
// the machine falls on all of them alike.
//
//   hextab_scan_timing [REPETITIONS]
//
// Prints, for every class and path, the best and the median rate over the
// repetitions, in GB/s (10^9 bytes of text per second).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan_cases.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/read/scanner/scanner_internal.hpp"

namespace {

using hextab::bench::input_classes;
using hextab::bench::Path;
using hextab::bench::Text;
using Clock = std::chrono::steady_clock;

// Scans per timed run: enough text (64 MiB) that the clock's resolution and
// the call's fixed costs do not show.
constexpr int scans_per_run = 32;

struct Entry {
  std::string name;
  const Text* text;
  Path path;
  std::vector<double> rates;
};

// Keeps the compiler from dropping a scan whose result nothing reads.
volatile std::size_t sink;

double time_run(const Text& text, hextab::detail::ChunkScanner chunks, std::uint8_t* out) {
  const auto start = Clock::now();
  std::size_t written = 0;
  for (int scan = 0; scan < scans_per_run; ++scan) {
    hextab::ScanState state;
    written += hextab::detail::scan_text_with(chunks, text, state, out);
    written += hextab::finish_text(state, out + written % 64);
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  sink = written + out[written % 64];
  return static_cast<double>(text.size()) * scans_per_run / elapsed.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<Text> texts;
  for (const auto& input : input_classes) texts.push_back(input.make());

  const std::vector<Path> paths = hextab::bench::paths_here();
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (const Path& path : paths)
      entries.push_back(
          {std::string(input_classes[i].name) + "/" + path.name, &texts[i], path, {}});
  }
  std::vector<std::uint8_t> out(hextab::scan_capacity(hextab::bench::text_size) + 64);

  for (Entry& entry : entries) time_run(*entry.text, entry.path.chunks, out.data());  // warm-up
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    // Each repetition starts one entry further on.
    for (std::size_t k = 0; k < entries.size(); ++k) {
      Entry& entry = entries[(k + static_cast<std::size_t>(repetition)) % entries.size()];
      entry.rates.push_back(time_run(*entry.text, entry.path.chunks, out.data()));
    }
  }

  std::printf("%-36s%10s%9s%9s  runs\n", "scan", "best GB/s", "median", "worst");
  for (const Entry& entry : entries) {
    const auto [worst, best] = std::minmax_element(entry.rates.begin(), entry.rates.end());
    std::printf("%-36s%10.2f%9.2f%9.2f  %zu\n", entry.name.c_str(), *best / 1e9,
                median(entry.rates) / 1e9, *worst / 1e9, entry.rates.size());
  }
  return 0;
}
