#include "table/check/pair_lines.hpp"

#include <algorithm>
#include <array>

#include "table/byte_search.hpp"
#include "table/table_text.hpp"

namespace hextab::check {
namespace {

// What a byte is in a pair: no digit (0), a digit of the text (1), or a
// lower-case one (2), so that two bytes' classes or-ed say whether they are
// a pair, and whether it has a lower-case letter.
constexpr std::array<std::uint8_t, 256> digit_classes = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    classes[c] = is_hex_digit(byte) ? 1 : byte >= 'a' && byte <= 'f' ? 2 : 0;
  }
  return classes;
}();

// Whether [begin, end) is pairs of digits in either case between spaces;
// adds them to `lines`.
bool add_pairs(const std::uint8_t* begin, const std::uint8_t* end, PairLines& lines) {
  std::uint64_t words = 0;
  std::uint64_t lower = 0;
  for (const std::uint8_t* at = begin; at < end;) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    if (end - at < 2 || (at + 2 < end && at[2] != ' ')) return false;
    const unsigned first = digit_classes[at[0]];
    const unsigned second = digit_classes[at[1]];
    if (first == 0 || second == 0) return false;
    ++words;
    lower += (first | second) >> 1;
    at += 2;
  }
  lines.pairs += words - lower;
  lines.lower_case += lower;
  return true;
}

}  // namespace

PairLines take_pair_lines(const std::uint8_t* begin, const std::uint8_t* end,
                          std::uint64_t most_lines) {
  PairLines lines;
  const std::uint8_t* at = begin;
  while (lines.lines < most_lines) {
    const std::uint8_t* const bound =
        at + std::min<std::size_t>(static_cast<std::size_t>(end - at), longest_whole_line + 1);
    const std::uint8_t* const line_feed = find_byte(at, bound, '\n');
    if (line_feed == bound || !add_pairs(at, line_feed, lines)) break;
    at = line_feed + 1;
    ++lines.lines;
  }
  lines.size = static_cast<std::size_t>(at - begin);
  return lines;
}

}  // namespace hextab::check
