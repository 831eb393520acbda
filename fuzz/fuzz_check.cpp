// Fuzz target of the checker: every input is a table file. It is checked
// whole, in blocks and through reads of random lengths; the byte count must
// be the reference model's, the findings the same however fed, in the order
// of the text, where they say; a table without a warning must read as its
// pairs; a read that fails must be reported, and a sink that throws must end
// the check with what it threw, from either thread. The first difference is
// printed and ends the run with abort().
//
// Block sizes and read lengths come from a hash of the input, so the input
// alone reproduces a failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "check_agreement.hpp"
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
  if (!difference.empty()) hextab::testing::abort_with_input("hextab-check", file, difference);
  return 0;
}
