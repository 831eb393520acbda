#include "table/read/scanner/hex_scanner.hpp"

#include <algorithm>
#include <array>

#include "table/read/scanner/scanner_internal.hpp"

namespace hextab {
namespace detail {
namespace {

constexpr std::uint8_t closes_pair = 4;  // flag beside the next state

// Next state, and whether the byte closes a pair, for every state and byte.
// A line feed ends a piece whose rest was dropped; the piece length, the
// other way a piece ends, is counted beside the table.
constexpr std::array<std::uint8_t, 4 * 256> transitions = [] {
  std::array<std::uint8_t, 4 * 256> table{};
  for (std::size_t state = 0; state < 4; ++state) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const auto c = static_cast<std::uint8_t>(byte);
      const auto from = static_cast<PairState>(state);
      PairState next = PairState::idle;
      std::uint8_t flags = 0;
      if (from == PairState::rest_dropped) {
        next = c == '\n' ? PairState::idle : PairState::rest_dropped;
      } else if (c == 0) {
        next = PairState::rest_dropped;
      } else if (is_hex_digit(c)) {
        // A third digit drops the pair and begins nothing.
        next = from == PairState::idle        ? PairState::one_digit
               : from == PairState::one_digit ? PairState::two_digits
                                              : PairState::idle;
      } else if (is_separator(c) && from == PairState::two_digits) {
        flags = closes_pair;
      }
      table[state * 256 + byte] = static_cast<std::uint8_t>(static_cast<int>(next) | flags);
    }
  }
  return table;
}();

constexpr std::array<std::uint8_t, 256> nibbles = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte)
    table[byte] = nibble_of(static_cast<std::uint8_t>(byte));
  return table;
}();

}  // namespace

std::size_t scan_bytewise(const std::uint8_t* text, std::size_t size, ScanState& state,
                          std::uint8_t* out) {
  std::uint8_t* const start = out;
  auto pair = static_cast<std::uint8_t>(state.pair);
  std::uint8_t pending = state.pending_byte;
  std::uint32_t length = state.piece_length;
  std::uint64_t pieces = state.pieces_completed;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = text[i];
    if (length == piece_capacity) {  // a full piece ended before this character
      length = 0;
      pair = static_cast<std::uint8_t>(PairState::idle);
    }
    const std::uint8_t step = transitions[pair * 256u + c];
    *out = pending;  // kept only when the byte closes a pair
    out += step >> 2;
    pending = static_cast<std::uint8_t>((pending << 4) | nibbles[c]);
    pair = step & 3;
    const bool line_feed = c == '\n';
    length = line_feed ? 0 : length + 1;
    pieces += static_cast<std::uint64_t>(line_feed || length == piece_capacity);
  }
  state.pair = static_cast<PairState>(pair);
  state.pending_byte = pending;
  state.piece_length = length;
  state.pieces_completed = pieces;
  return static_cast<std::size_t>(out - start);
}

std::vector<ChunkPath> chunk_paths() {
#if HEXTAB_VECTOR_PATHS
  // The checks ask the processor (cpuid), and for AVX2 the system too: it
  // must save the 256-bit registers on a task switch.
  return {{"sse2", scan_chunks_sse2, __builtin_cpu_supports("sse2") != 0},
          {"avx2", scan_chunks_avx2, __builtin_cpu_supports("avx2") != 0}};
#else
  return {};
#endif
}

ChunkScanner best_chunk_scanner() {
  ChunkScanner best = nullptr;
  for (const ChunkPath& path : chunk_paths()) {
    if (path.runs_here) best = path.scan;
  }
  return best;
}

std::size_t scan_text_with(ChunkScanner chunks, std::span<const std::uint8_t> text,
                           ScanState& state, std::uint8_t* out) {
  const std::uint8_t* at = text.data();
  std::size_t left = text.size();
  std::uint8_t* const start = out;
  if (chunks != nullptr) {
    // The vector paths read the two characters before each chunk, so the
    // first two go byte by byte.
    const std::size_t head = std::min<std::size_t>(left, 2);
    out += scan_bytewise(at, head, state, out);
    at += head;
    left -= head;
    const std::size_t body = left / 64 * 64;
    out += chunks(at, body, state, out);
    at += body;
    left -= body;
  }
  out += scan_bytewise(at, left, state, out);
  return static_cast<std::size_t>(out - start);
}

}  // namespace detail

std::size_t scan_text(std::span<const std::uint8_t> text, ScanState& state, std::uint8_t* out) {
  static const detail::ChunkScanner chunks = detail::best_chunk_scanner();
  return detail::scan_text_with(chunks, text, state, out);
}

std::size_t finish_text(ScanState& state, std::uint8_t* out) {
  const bool closes = state.pair == PairState::two_digits;
  if (closes) *out = state.pending_byte;
  state.pair = PairState::idle;
  return closes ? 1 : 0;
}

}  // namespace hextab
