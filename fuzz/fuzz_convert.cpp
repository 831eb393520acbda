// Fuzz target: every input is a table file. The tool's pipeline is run on it
// whole, in blocks and through reads of random lengths, and the scanner on
// its text split at random points; the first disagreement with the reference
// model is printed and ends the run with abort().
//
// Block sizes, read lengths and split points all come from a hash of the
// input, so the input alone reproduces a failure, and the input is the table
// exactly as it would be on disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "pipeline_check.hpp"

namespace {

using hextab::testing::CheckPlan;
using hextab::testing::Feed;
using hextab::testing::Random;

CheckPlan plan_for(std::span<const std::uint8_t> file) {
  Random random(hextab::testing::seed_of(file));
  constexpr std::size_t fixed_blocks[] = {1, 2, 3, 7, 64, 65, 4096};
  CheckPlan plan;
  plan.feeds.push_back(Feed{});  // the tool's own block size: the file in one block
  plan.feeds.push_back({fixed_blocks[random.below(std::size(fixed_blocks))], 0, 0});
  plan.feeds.push_back({1 + random.below(200), 0, 0});
  // Short reads, so CR LF and the 99-character cuts fall across reads.
  plan.feeds.push_back({1 + random.below(300), 1 + random.below(8), random.next()});
  plan.feeds.push_back({4096, 1 + random.below(200), random.next()});
  plan.split_seed = random.next();
  plan.split_rounds = 2;
  return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::string difference = hextab::testing::first_difference(file, plan_for(file));
  if (!difference.empty()) hextab::testing::abort_with_input("hextab", file, difference);
  return 0;
}
