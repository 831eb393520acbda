// The rule applied to a chunk of characters at once, on bit masks of their
// classes. Included by each vector path; kept in an unnamed namespace so that
// every path gets its own copy, compiled for its own instruction set.
//
// A path is a struct with four static functions:
//   ChunkClasses classify(const std::uint8_t* text);
//       the classes of the chunk_size characters at text;
//   void pairs(const std::uint8_t* text, std::uint8_t* pairs);
//       pairs[i] := the byte that text[i - 2] and text[i - 1] spell;
//   std::uint8_t* emit(const std::uint8_t* pairs, ChunkMask closed, std::uint8_t* out);
//       writes pairs[i] for each bit i of closed, in order; returns the end;
//   std::uint8_t* emit_in_phase(const std::uint8_t* text, std::uint32_t phase, std::uint8_t* out);
//       writes the bytes of a chunk of the usual table (below); returns the end.
// Each may write up to 7 spare bytes past the end it returns.
#pragma once

#include <bit>
#include <cstdint>

#include "table/read/scanner/scanner_internal.hpp"
#include "table/table_text.hpp"

namespace hextab::detail {
namespace {

// A chunk is as wide as a general register: 64 characters on a 64-bit
// target, 32 on a 32-bit one, where a 64-bit mask would take two registers
// and every shift, add and count on it several instructions. (Measured under
// Wine: the usual table about as fast either way, within 5 %, most other
// input classes 10 to 45 % faster in chunks of 32.) Bit i of a mask stands
// for character i of the chunk.
#if defined(__i386__)
using ChunkMask = std::uint32_t;
#else
using ChunkMask = std::uint64_t;
#endif
constexpr std::uint32_t chunk_size = 8 * sizeof(ChunkMask);
static_assert(64 % chunk_size == 0, "the chunk loop takes multiples of 64 characters");

struct ChunkClasses {
  ChunkMask digit = 0;
  ChunkMask separator = 0;
  ChunkMask line_feed = 0;
  ChunkMask nul = 0;  // may be left 0 when every character is a digit or separator
};

// The number of bits set. Without POPCNT (the SSE2 path of a 32-bit build)
// the compiler makes this a call into its runtime library, once or more a
// chunk; counted in place it is several times faster.
constexpr std::uint32_t count_ones(ChunkMask bits) {
#if defined(__i386__) && !defined(__POPCNT__)
  bits -= (bits >> 1) & 0x55555555u;
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  return (((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
#else
  return static_cast<std::uint32_t>(std::popcount(bits));
#endif
}

// Bits 0 to `last` (last < chunk_size).
constexpr ChunkMask bits_through(std::uint32_t last) {
  return last >= chunk_size - 1 ? ~ChunkMask{0} : (ChunkMask{2} << last) - 1;
}

// Positions 0, 3, 6, ... of a chunk; shifted by 1 and 2, the other two
// residues modulo 3.
constexpr auto every_third = static_cast<ChunkMask>(0x9249249249249249);

// The state after a run of n digits, for n modulo 3: a third digit drops the
// pair and begins nothing.
constexpr PairState after_digits[3] = {PairState::idle, PairState::one_digit,
                                       PairState::two_digits};

// The digits of every run that begins at a bit of `starts`: adding a run's
// lowest bit carries through the run, so the sum differs from the digits
// exactly on it (and on the bit above, which is not a digit).
constexpr ChunkMask runs_from(ChunkMask digits, ChunkMask starts) {
  return ((digits + starts) ^ digits) & digits;
}

// The positions where a pair closes when runs of any length occur; `exit`
// gets the state after the chunk's last bit.
inline ChunkMask closed_by_runs(ChunkMask digits, ChunkMask after_digit, ChunkMask cut_before,
                                PairState entry, PairState& exit) {
  const ChunkMask starts = digits & ~after_digit;
  // A run going on from the chunk before counts from where it began: one
  // position back after one digit, two after two.
  const ChunkMask going_on = digits & after_digit & 1;
  const ChunkMask going_on_two_back = entry == PairState::two_digits ? going_on : 0;
  const ChunkMask going_on_one_back = entry == PairState::one_digit ? going_on : 0;
  const ChunkMask starts_by_residue[3] = {starts & every_third,
                                          (starts & (every_third << 1)) | going_on_two_back,
                                          (starts & (every_third << 2)) | going_on_one_back};

  // Carries must not run across a cut: the two sides are added apart.
  const ChunkMask below_cut = cut_before - 1;  // all bits when there is no cut
  const ChunkMask digits_below = digits & below_cut;
  const ChunkMask digits_above = digits & ~below_cut;
  // A pair waiting from the chunk before closes at position 0.
  ChunkMask closed = entry == PairState::two_digits ? 1 : 0;
  std::uint32_t run_at_end = 0;  // residue + 1 of the start of a run reaching the last bit
  for (int residue = 0; residue < 3; ++residue) {
    const ChunkMask run_starts = starts_by_residue[residue];
    const ChunkMask runs = runs_from(digits_below, run_starts & below_cut) |
                           runs_from(digits_above, run_starts & ~below_cut);
    closed |= (runs << 1) & (every_third << ((residue + 2) % 3));
    if ((runs >> (chunk_size - 1)) != 0) run_at_end = static_cast<std::uint32_t>(residue) + 1;
  }
  // A run from residue r through the last bit has chunk_size - r digits,
  // modulo 3.
  constexpr PairState after_run_from[4] = {PairState::idle, after_digits[chunk_size % 3],
                                           after_digits[(chunk_size + 2) % 3],
                                           after_digits[(chunk_size + 1) % 3]};
  exit = after_run_from[run_at_end];
  return closed & ~cut_before;
}

// The phase of a chunk of the usual table: where its first separator is.
// The state on entry fixes it: after two digits the separator comes at
// once, after one digit one position later, and from idle two later.
constexpr std::uint32_t phase_of(PairState entry) {
  return 2 - static_cast<std::uint32_t>(entry);
}

constexpr ChunkMask separators_in_phase(PairState entry) {
  return every_third << phase_of(entry);
}

// After a chunk in phase: the last position is a separator, the first digit
// of a pair or its second, as it lies from the phase (with 64 characters: a
// separator in phase 0, the second digit in phase 1, the first in phase 2).
constexpr PairState exit_in_phase(PairState entry) {
  constexpr PairState exits[3] = {after_digits[(chunk_size - 1) % 3],
                                  after_digits[(chunk_size - 2) % 3],
                                  after_digits[(chunk_size - 3) % 3]};
  return exits[phase_of(entry)];
}

// Bytes a chunk in phase writes: one per separator.
constexpr std::uint32_t bytes_in_phase(std::uint32_t phase) {
  return count_ones(every_third << phase);
}

// Any other chunk: other bytes, longer runs of digits, NULs, a cut. Returns
// the end of the bytes written; `exit` gets the state after the chunk's last
// character, and `dropping_at_end` whether a NUL drops the rest of the piece
// going on. (They stay out-parameters, here and in closed_by_runs: each
// form of returning them in a struct that was measured lost 9 % or more on
// some class, from how the registers fall: the usual table on the 32-bit
// SSE2 path, or tables of spaces on the 64-bit AVX2 path, by up to 38 %.)
template <class Path>
inline std::uint8_t* scan_irregular_chunk(const ChunkClasses& classes, const std::uint8_t* text,
                                          ChunkMask cut_before, PairState entry, std::uint8_t* out,
                                          PairState& exit, bool& dropping_at_end) {
  const ChunkMask line_feeds = classes.line_feed;
  ChunkMask digits = classes.digit;
  ChunkMask separators = classes.separator;
  if (classes.nul != 0 || entry == PairState::rest_dropped) [[unlikely]] {
    // A NUL drops the rest of its piece, up to the next line feed or cut:
    // carries from each NUL run through the positions where the piece goes
    // on. The two sides of a cut are added apart, so that a NUL that begins
    // the new piece still drops the rest of it.
    const ChunkMask below_cut = cut_before - 1;  // all bits when there is no cut
    const ChunkMask goes_on_below = ~line_feeds & below_cut;
    const ChunkMask goes_on_above = ~line_feeds & ~below_cut;
    const ChunkMask drop_starts = classes.nul | (entry == PairState::rest_dropped ? 1 : 0);
    const ChunkMask dropped = runs_from(goes_on_below, drop_starts & below_cut) |
                              runs_from(goes_on_above, drop_starts & ~below_cut) | drop_starts;
    digits &= ~dropped;
    separators &= ~dropped;
    dropping_at_end = (dropped >> (chunk_size - 1)) != 0;
    if (entry == PairState::rest_dropped) entry = PairState::idle;
  }

  const ChunkMask digit_before = entry != PairState::idle;  // at position -1
  const ChunkMask after_digit = ((digits << 1) | digit_before) & ~cut_before;
  ChunkMask closed = 0;
  const ChunkMask after_two_digits =
      ((digits << 2) | (digit_before << 1) | (entry == PairState::two_digits ? 1 : 0)) &
      ~(cut_before | (cut_before << 1));
  if ((digits & after_digit & after_two_digits) == 0) [[likely]] {
    // The usual table: no run longer than two, so a separator closes a pair
    // exactly when the two characters before it are digits of its piece.
    closed = after_digit & after_two_digits;
    if ((digits >> (chunk_size - 1)) != 0) {
      exit = (after_digit >> (chunk_size - 1)) != 0 ? PairState::two_digits : PairState::one_digit;
    }
  } else {
    closed = closed_by_runs(digits, after_digit, cut_before, entry, exit);
  }
  closed &= separators;
  if (closed == 0) return out;
  alignas(64) std::uint8_t pairs[64];
  Path::pairs(text, pairs);
  return Path::emit(pairs, closed, out);
}

// Scans the chunk at text, the two characters before which are readable.
//
// A run of n digits ends in the state n mod 3 (idle, one digit, two digits),
// so a separator closes a pair exactly when the run before it began at a
// position two less than it, modulo 3. A piece cut acts as an invisible
// non-digit.
template <class Path>
inline void scan_chunk(const std::uint8_t* text, ScanState& state, std::uint8_t*& out) {
  const ChunkClasses classes = Path::classify(text);
  PairState entry = state.pair;
  std::uint32_t length = state.piece_length;
  if (length == piece_capacity) {  // that full piece ends here
    entry = PairState::idle;
    length = 0;
  }

  const ChunkMask line_feeds = classes.line_feed;
  ChunkMask pieces = count_ones(line_feeds);
  ChunkMask cut_before = 0;  // bit k: a new piece begins at position k
  bool fills_at_end = false;
  const std::uint32_t last_of_piece = piece_capacity - 1 - length;
  if (last_of_piece < chunk_size && (line_feeds & bits_through(last_of_piece)) == 0) {
    ++pieces;  // the piece fills up before any line feed ends it
    if (last_of_piece < chunk_size - 1) {
      cut_before = ChunkMask{1} << (last_of_piece + 1);
    } else {
      fills_at_end = true;
    }
  }

  PairState exit = PairState::idle;
  bool dropping_at_end = false;
  // The usual table, single separators between pairs, keeps one phase: its
  // separators fall on one residue modulo 3 chunk after chunk, and the
  // state on entry says which. When the chunk is exactly that, every
  // separator closes a pair and the bytes sit at known positions.
  const bool in_phase = cut_before == 0 && entry != PairState::rest_dropped &&
                        classes.separator == separators_in_phase(entry) &&
                        classes.digit == ~classes.separator;
  if (in_phase) [[likely]] {
    out = Path::emit_in_phase(text, phase_of(entry), out);
    exit = exit_in_phase(entry);
  } else {
    out = scan_irregular_chunk<Path>(classes, text, cut_before, entry, out, exit, dropping_at_end);
  }

  if (line_feeds != 0) {
    length = static_cast<std::uint32_t>(std::countl_zero(line_feeds));
  } else if (cut_before != 0) {
    length = chunk_size - 1 - last_of_piece;
  } else {
    length = fills_at_end ? piece_capacity : length + chunk_size;
  }
  state.piece_length = length;
  state.pieces_completed += pieces;
  state.pair = dropping_at_end ? PairState::rest_dropped : exit;
}

// Writes pairs[i] for every bit i of `closed`, in order; returns the new end.
// Writes up to 7 spare bytes past it.
inline std::uint8_t* emit_bit_by_bit(const std::uint8_t* pairs, ChunkMask closed,
                                     std::uint8_t* out) {
  const std::uint32_t count = count_ones(closed);
  for (std::uint32_t written = 0; written < count; written += 8) {
    for (std::uint32_t k = 0; k < 8; ++k) {  // without a branch on each bit
      out[written + k] = pairs[static_cast<unsigned>(std::countr_zero(closed)) & (chunk_size - 1)];
      closed &= closed - 1;
    }
  }
  return out + count;
}

// The entry of a vector path. On 32-bit x86 a caller may leave the stack
// only 4-byte aligned (Windows does, and so may code from other compilers),
// while the vectors the path keeps there want 16 or 32: the entry realigns
// it rather than count on the compiler to assume the worst of its callers.
#if defined(__i386__) && defined(__GNUC__)
#define HEXTAB_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define HEXTAB_VECTOR_ENTRY
#endif

// The chunk loop of a vector path.
template <class Path>
inline std::size_t scan_chunks_with(const std::uint8_t* text, std::size_t size, ScanState& state,
                                    std::uint8_t* out) {
  if (size == 0) return 0;
  std::uint8_t* const start = out;
  // A copy the output cannot alias, so that it stays in registers.
  ScanState local = state;
  for (std::size_t at = 0; at < size; at += chunk_size) scan_chunk<Path>(text + at, local, out);
  // Only the last two digits can still be pending.
  local.pending_byte =
      static_cast<std::uint8_t>((nibble_of(text[size - 2]) << 4) | nibble_of(text[size - 1]));
  state = local;
  return static_cast<std::size_t>(out - start);
}

}  // namespace
}  // namespace hextab::detail
