// Pieces of the scanner shared by its portable and its vector paths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "table/read/scanner/scan_state.hpp"

namespace hextab::detail {

// Scans any stretch of text one byte at a time. Exact for every input; the
// vector paths hand it whatever they cannot take.
std::size_t scan_bytewise(const std::uint8_t* text, std::size_t size, ScanState& state,
                          std::uint8_t* out);

// Scans `size` characters (a multiple of 64) in 64-byte chunks. The two bytes
// before `text` must be readable: they are the text just scanned.
using ChunkScanner = std::size_t (*)(const std::uint8_t* text, std::size_t size, ScanState& state,
                                     std::uint8_t* out);

// The vector paths exist on x86, 64-bit and 32-bit. Each is compiled for its
// own instruction set and taken only where the processor has it: every
// x86-64 processor has SSE2, but not every 32-bit one.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define HEXTAB_VECTOR_PATHS 1
#else
#define HEXTAB_VECTOR_PATHS 0
#endif

std::size_t scan_chunks_sse2(const std::uint8_t* text, std::size_t size, ScanState& state,
                             std::uint8_t* out);
std::size_t scan_chunks_avx2(const std::uint8_t* text, std::size_t size, ScanState& state,
                             std::uint8_t* out);

// A vector path built into this program.
struct ChunkPath {
  const char* name;
  ChunkScanner scan;
  bool runs_here;  // whether this processor has its instructions
};

// Every vector path of this build, slowest first; empty where there is none.
std::vector<ChunkPath> chunk_paths();

// The fastest path this processor runs, or nullptr where there is none.
ChunkScanner best_chunk_scanner();

// scan_text through the given chunk path (nullptr: byte by byte throughout).
std::size_t scan_text_with(ChunkScanner chunks, std::span<const std::uint8_t> text,
                           ScanState& state, std::uint8_t* out);

}  // namespace hextab::detail
