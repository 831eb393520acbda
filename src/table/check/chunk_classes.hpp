// The classes of the checker's chunks of 64 characters, through the
// scanner's own classifiers: one classifier per instruction set for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hextab::check {

// Bit i stands for character i of the chunk, on every target (the scanner's
// chunks are 32 characters on a 32-bit one).
struct ChunkMasks {
  std::uint64_t digit = 0;
  std::uint64_t separator = 0;  // space, CR or LF
  std::uint64_t line_feed = 0;
};

// Classifies `count` chunks of 64 characters from `text` into `masks`.
using ChunkClassifier = void (*)(const std::uint8_t* text, std::size_t count, ChunkMasks* masks);

void classify_bytewise(const std::uint8_t* text, std::size_t count, ChunkMasks* masks);
void classify_sse2(const std::uint8_t* text, std::size_t count, ChunkMasks* masks);
void classify_avx2(const std::uint8_t* text, std::size_t count, ChunkMasks* masks);

// The fastest this processor runs.
ChunkClassifier best_classifier();

// A classifier of this build, and whether this processor has its
// instructions: the tests compare each that runs with the others.
struct ClassifierPath {
  const char* name;
  ChunkClassifier classify;
  bool runs_here;
};

// Every classifier of this build, bytewise first.
std::vector<ClassifierPath> classifier_paths();

// The chunks through the classify of a scanner path, whose chunks are
// `part_size` characters.
template <class Path, std::uint32_t part_size>
inline void classify_with(const std::uint8_t* text, std::size_t count, ChunkMasks* masks) {
  for (std::size_t chunk = 0; chunk < count; ++chunk, text += 64) {
    ChunkMasks chunk_masks;
    for (std::uint32_t part = 0; part < 64 / part_size; ++part) {
      const auto classes = Path::classify(text + part_size * part);
      const std::uint32_t shift = part_size * part;
      chunk_masks.digit |= std::uint64_t{classes.digit} << shift;
      chunk_masks.separator |= std::uint64_t{classes.separator} << shift;
      chunk_masks.line_feed |= std::uint64_t{classes.line_feed} << shift;
    }
    masks[chunk] = chunk_masks;
  }
}

}  // namespace hextab::check
