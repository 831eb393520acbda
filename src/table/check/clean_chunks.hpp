// The checker's fast path: chunks of 64 characters that give no finding
// (only digits and separators, every run of digits a pair, no line
// past 98 characters, the line-read limit not in reach) are taken whole, as
// bit masks, instead of byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "table/check/chunk_classes.hpp"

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

// Takes clean chunks from the front of `masks`; returns how many.
using CleanMaskTaker = std::size_t (*)(const ChunkMasks* masks, std::size_t count, CleanRun& run);

// A mask taker of this build (one is compiled for processors with popcnt),
// and whether this processor runs it.
struct MaskTakerPath {
  const char* name;
  CleanMaskTaker take;
  bool runs_here;
};

// Every mask taker of this build, the portable one first.
std::vector<MaskTakerPath> mask_taker_paths();

class CleanChunkTaker {
 public:
  // Through the fastest classifier and mask taker this processor runs.
  CleanChunkTaker();
  // Through the ones given: for the tests, which compare each path.
  CleanChunkTaker(ChunkClassifier classify, CleanMaskTaker take_from_batch)
      : classify_(classify), take_from_batch_(take_from_batch) {}

  // Takes clean chunks from the front of the `count` chunks at `chunks`, as
  // many as come in a row, into `run`; returns how many.
  std::size_t take(const std::uint8_t* chunks, std::size_t count, CleanRun& run);

 private:
  // Chunks are classified in batches that grow while they stay clean (up to
  // 2^largest_batch_doublings), so that text with findings everywhere
  // classifies little in vain.
  static constexpr unsigned largest_batch_doublings = 5;
  ChunkClassifier classify_;
  CleanMaskTaker take_from_batch_;
  unsigned batch_doublings_ = 0;
};

}  // namespace hextab::check
