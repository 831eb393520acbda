// Fuzz target of the checker: every input is a table file. It is checked
// whole, in blocks and through reads of random lengths; the byte count must
// be the reference model's, the findings the same however fed, in the order
// of the text, where they say; a table without a warning must read as its
// pairs; a read that fails must be reported, and a sink that throws must end
// the check with what it threw, from either thread; held in parts of whole
// lines (after clean lines, for one input in two) and edited a few times
// in the input's bytes where its hash says, its
// checkpointed check must give check_text's findings after each edit. The
// first difference is printed and ends the run with abort().
//
// Block sizes and read lengths come from a hash of the input, so the input
// alone reproduces a failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check_agreement.hpp"
#include "checkpointed_agreement.hpp"
#include "failure_agreement.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hextab::testing::Feed;
  const std::span<const std::uint8_t> file(data, size);
  hextab::testing::Random random(hextab::testing::seed_of(file));
  // Whole, as hextab-check reads a file of this size, or as it reads a pipe.
  const std::size_t whole_block = random.one_in(4) ? hextab::TextReader::default_block_size
                                                   : hextab::TextReader::block_size_for(size);
  const std::vector<Feed> feeds = {
      {whole_block, 0, 0},
      {1 + random.below(130), 0, 0},
      {64 + random.below(8), 0, 0},
      {1 + random.below(300), 1 + random.below(8), random.next()},
  };
  std::string difference = hextab::testing::first_check_difference(file, feeds);
  // A read that fails and sinks that throw, the second threads taking part
  // for one input in four: each crossing to them costs wake-ups.
  if (difference.empty()) {
    difference = hextab::testing::first_failure_difference(file, random, random.one_in(4));
  }
  if (difference.empty()) {
    // In parts of 16 to 271 bytes, edited at random places with bytes of
    // the input itself or a line end, a Ctrl-Z, a byte order mark.
    static const std::string inserts[] = {"\n", "\r\n", "\x1A", "\xEF\xBB\xBF", "ab", ""};
    // Half the time after clean lines enough to settle the table's start,
    // so that the walk keeps its places from the input on.
    std::string table;
    if (random.one_in(2)) {
      for (int line = 0; line < 600; ++line) table += "0A 1B 2C 3D\n";
    }
    const std::size_t input_begin = table.size();
    table.append(reinterpret_cast<const char*>(data), size);
    hextab::testing::PartedText text(table, 16 + random.below(256));
    hextab::CheckpointedCheck checkpointed;
    difference = hextab::testing::checkpointed_difference(checkpointed, text);
    for (int edit = 0; edit < 4 && difference.empty(); ++edit) {
      const std::size_t begin =
          std::min(text.size(), input_begin + random.below(text.size() - input_begin + 1));
      const std::size_t end = std::min(text.size(), begin + random.below(4));
      std::string inserted = inserts[random.below(std::size(inserts))];
      if (random.one_in(3) && size > 0) {
        const std::size_t from = random.below(size);
        inserted.assign(reinterpret_cast<const char*>(data) + from,
                        std::min(size - from, 1 + random.below(40)));
      }
      text.replace(begin, end, inserted);
      difference = hextab::testing::checkpointed_difference(checkpointed, text);
      if (!difference.empty())
        difference = "after edit " + std::to_string(edit) + ": " + difference;
    }
  }
  if (!difference.empty()) hextab::testing::abort_with_input("hextab-check", file, difference);
  return 0;
}
