// Fuzz target for the table formatter: the first byte of each input picks
// the layout (width 1 to 32, LF or CR LF), the rest are the bytes. Their
// table must be the same from every path and however the bytes are split,
// have the size table_size() gives, and convert back through the tool's own
// pipeline into exactly those bytes. The first failure is printed and ends
// the run with abort().
//
// Split points come from a hash of the input, so the input alone replays a
// run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pipeline_check.hpp"
#include "table/dump/table_dump.hpp"

namespace {

using hextab::TableLayout;
using hextab::testing::format_in_blocks;

[[noreturn]] void report(const std::uint8_t* data, std::size_t size, TableLayout layout,
                         const char* what) {
  const std::string input =
      hextab::testing::literal(std::string_view(reinterpret_cast<const char*>(data), size));
  std::fprintf(stderr, "\ntable formatter, width %u%s, on this %zu-byte input: %s\n%s\n",
               layout.width, layout.crlf ? ", CR LF" : "", size, what, input.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TableLayout layout{1u + data[0] % hextab::max_table_width, (data[0] & 0x80) != 0};
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  const std::string table =
      format_in_blocks(bytes, layout, hextab::detail::format_lines_portable, {});
  if (table.size() != hextab::table_size(bytes.size(), layout)) {
    report(data, size, layout, "the table's size is not table_size()");
  }

  hextab::testing::Random random(hextab::testing::seed_of({data, size}));
  std::vector<std::size_t> blocks;
  for (std::size_t left = bytes.size(); left > 0;) {
    blocks.push_back(std::min(left, random.below(3 * layout.width + 50)));
    left -= blocks.back();
  }
  std::vector<hextab::detail::LineFormatter> paths = {hextab::detail::format_lines_portable};
  if (hextab::detail::vector_line_formatter() != nullptr) {
    paths.push_back(hextab::detail::vector_line_formatter());
  }
  for (const auto lines : paths) {
    if (format_in_blocks(bytes, layout, lines, {}) != table) {
      report(data, size, layout, "paths differ");
    }
    if (format_in_blocks(bytes, layout, lines, blocks) != table) {
      report(data, size, layout, "formatting in blocks differs");
    }
  }

  const auto run = hextab::testing::convert_memory(hextab::testing::as_bytes(table));
  if (run.result.too_long ||
      !std::equal(run.bytes.begin(), run.bytes.end(), bytes.begin(), bytes.end())) {
    report(data, size, layout, "the table does not convert back into the bytes");
  }
  return 0;
}
