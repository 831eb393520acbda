// The rule applied to 64 characters at once, on bit masks of their classes.
// Included by each vector path, which supplies the classification; kept in an
// unnamed namespace so that every path gets its own copy, compiled for its
// own instruction set.
#pragma once

#include <bit>
#include <cstdint>

#include "scanner_internal.hpp"

namespace hextab::detail {
namespace {

struct ChunkClasses {
  std::uint64_t digit = 0;
  std::uint64_t separator = 0;
  std::uint64_t line_feed = 0;
  std::uint64_t nul = 0;
};

// Bits 0 to `last` (last < 64).
constexpr std::uint64_t bits_through(std::uint32_t last) {
  return last >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
}

// Scans one chunk whose classes are known; pairs[i] holds the byte that the
// two characters before position i spell. Returns false, having changed
// nothing, for the chunks this cannot take: a NUL, a run of three or more
// digits, or a piece whose rest is being dropped. Piece cuts it takes: the
// cut acts as an invisible non-digit.
template <class Emit>
inline bool scan_chunk(const ChunkClasses& classes, const std::uint8_t* pairs,
                       const std::uint8_t* text, ScanState& state, std::uint8_t*& out, Emit emit) {
  if (classes.nul != 0 || state.pair == PairState::rest_dropped) return false;

  std::uint64_t digit_before = state.pair != PairState::idle;      // at position -1
  std::uint64_t digit_two_before = state.pair == PairState::two_digits;  // at -2
  std::uint32_t length = state.piece_length;
  if (length == piece_capacity) {  // that full piece ends here
    digit_before = digit_two_before = 0;
    length = 0;
  }

  const std::uint64_t line_feeds = classes.line_feed;
  std::uint64_t pieces = static_cast<std::uint64_t>(std::popcount(line_feeds));
  std::uint64_t cut_before = 0;  // bit k: a new piece begins at position k
  bool fills_at_end = false;
  const std::uint32_t last_of_piece = piece_capacity - 1 - length;
  if (last_of_piece < 64 && (line_feeds & bits_through(last_of_piece)) == 0) {
    ++pieces;  // the piece fills up before any line feed ends it
    if (last_of_piece < 63) {
      cut_before = std::uint64_t{1} << (last_of_piece + 1);
    } else {
      fills_at_end = true;
    }
  }

  const std::uint64_t digits = classes.digit;
  const std::uint64_t after_digit = ((digits << 1) | digit_before) & ~cut_before;
  const std::uint64_t after_two_digits =
      ((digits << 2) | (digit_before << 1) | digit_two_before) & ~(cut_before | (cut_before << 1));
  if ((digits & after_digit & after_two_digits) != 0) return false;

  // With no run longer than two, a separator closes a pair exactly when the
  // two characters before it are digits of its own piece.
  out = emit(pairs, classes.separator & after_digit & after_two_digits, out);

  if (line_feeds != 0) {
    length = static_cast<std::uint32_t>(std::countl_zero(line_feeds));
  } else if (cut_before != 0) {
    length = 63 - last_of_piece;
  } else {
    length = fills_at_end ? piece_capacity : length + 64;
  }
  state.piece_length = length;
  state.pieces_completed += pieces;
  if ((digits >> 63) == 0) {
    state.pair = PairState::idle;
  } else {
    state.pair = (after_digit >> 63) != 0 ? PairState::two_digits : PairState::one_digit;
  }
  state.pending_byte =
      static_cast<std::uint8_t>((nibble_of(text[62]) << 4) | nibble_of(text[63]));
  return true;
}

// Writes pairs[i] for every bit i of `closed`, in order; returns the new end.
// Writes up to 7 spare bytes past it.
inline std::uint8_t* emit_bit_by_bit(const std::uint8_t* pairs, std::uint64_t closed,
                                     std::uint8_t* out) {
  const auto count = static_cast<std::uint32_t>(std::popcount(closed));
  for (std::uint32_t written = 0; written < count; written += 8) {
    for (std::uint32_t k = 0; k < 8; ++k) {  // without a branch on each bit
      out[written + k] = pairs[static_cast<unsigned>(std::countr_zero(closed)) & 63u];
      closed &= closed - 1;
    }
  }
  return out + count;
}

// The chunk loop of a vector path: `classify` fills in the classes and pairs
// of the 64 characters at a pointer, `emit` writes the closed pairs.
template <class Classify, class Emit>
inline std::size_t scan_chunks_with(Classify classify, Emit emit, const std::uint8_t* text,
                                    std::size_t size, ScanState& state, std::uint8_t* out) {
  std::uint8_t* const start = out;
  alignas(64) std::uint8_t pairs[64];
  for (std::size_t at = 0; at < size; at += 64) {
    const ChunkClasses classes = classify(text + at, pairs);
    if (!scan_chunk(classes, pairs, text + at, state, out, emit)) {
      out += scan_bytewise(text + at, 64, state, out);
    }
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace
}  // namespace hextab::detail
