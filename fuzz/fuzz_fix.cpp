// Fuzz target of the fixer: every input is a table file. It is fixed whole,
// in blocks and through reads of random lengths, and held to the agreement in
// fix_agreement.hpp: the same fixes however fed; no fix, or a fixed table
// with nothing left to fix that gives the warnings no fix covered and no
// other, loses none of the bytes, and is what the diff gives and what the
// fixes shown with the checker's findings give when applied. The first
// difference is printed and ends the run with abort(). Each input is fixed
// as --fix does it without options, and again with the word order and the
// diff's file name that its first byte picks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fix_agreement.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hextab::testing::Feed;
  const std::span<const std::uint8_t> file(data, size);
  hextab::testing::Random random(hextab::testing::seed_of(file));
  const std::vector<Feed> feeds = {
      Feed{},
      {1 + random.below(130), 0, 0},
      {1 + random.below(300), 1 + random.below(8), random.next()},
  };
  std::string difference = hextab::testing::first_fix_difference(file, feeds);
  // Then with the options and the diff's name that the first byte picks, as
  // the fuzzer mutates it: a word order and one of the names.
  const std::uint8_t pick = size > 0 ? data[0] : 0;
  hextab::FixOptions options;
  options.words = static_cast<hextab::WordOrder>(pick % 3);
  const auto& names = hextab::testing::diff_names;
  const std::string_view name = names[pick / 3 % std::size(names)];
  options.unsafe = pick / 3 / std::size(names) % 2 != 0;
  if (difference.empty() &&
      (options.words != hextab::WordOrder::unsplit || name != "t.hex" || options.unsafe)) {
    difference = hextab::testing::first_fix_difference(file, feeds, options, name);
    if (!difference.empty()) {
      difference = "with --words=" +
                   std::string(options.words == hextab::WordOrder::little ? "little"
                               : options.words == hextab::WordOrder::big  ? "big"
                                                                          : "(none)") +
                   (options.unsafe ? ", --unsafe-fixes" : "") + ", the diff's name " +
                   hextab::testing::literal(name) + ": " + difference;
    }
  }
  if (!difference.empty()) hextab::testing::abort_with_input("the fixer", file, difference);
  return 0;
}
