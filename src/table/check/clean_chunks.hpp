// The checker's fast path: chunks of 64 characters that give no finding
// (only digits and separators, every run of digits a pair, no line
// past 98 characters, the line-read limit not in reach) are taken whole, as
// bit masks, instead of byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hextab::check {

// What a row of clean chunks changes, followed mask by mask.
struct CleanRun {
  std::uint64_t trailing_digits = 0;  // of the word going on at the end: 0, 1 or 2
  std::uint64_t column = 0;           // bytes of the line so far
  std::uint64_t lines = 0;            // line feeds taken
  std::uint64_t bytes = 0;            // pairs closed
  std::uint64_t pieces_left = 0;      // line reads before the limit
  bool data_line = false;             // the line going on has a word
};

class CleanChunkTaker {
 public:
  // Takes clean chunks from the front of the `count` chunks at `chunks`, as
  // many as come in a row, into `run`; returns how many.
  std::size_t take(const std::uint8_t* chunks, std::size_t count, CleanRun& run);

 private:
  // Chunks are classified in batches that grow while they stay clean (up to
  // 2^largest_batch_doublings), so that text with findings everywhere
  // classifies little in vain.
  static constexpr unsigned largest_batch_doublings = 5;
  unsigned batch_doublings_ = 0;
};

}  // namespace hextab::check
