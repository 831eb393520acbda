// The AVX2 path, compiled for AVX2 alone and chosen at run time.
#include <immintrin.h>

#include <array>
#include <bit>

#include "chunk_rule.hpp"

namespace hextab::detail {
namespace {

// Subtracts '0' from each byte, and 7 more from those above '9' to close the gap between '9' and
// 'A': '7' (0x37) gives 7, 'A' (0x41) gives 0x41 - 0x30 - 7 = 10. Other characters give
// meaningless values, which callers must mask to four bits.
inline __m256i nibbles(__m256i c) {
  const __m256i letter =
      _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('9')), _mm256_set1_epi8(7));
  return _mm256_sub_epi8(_mm256_sub_epi8(c, _mm256_set1_epi8('0')), letter);
}

// The mask comes back as a signed int. Without the cast to 32 unsigned bits, a match in byte 31
// would make it negative, and widening would set bits 32 to 63 as well.
inline std::uint64_t mask_of(__m256i lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

// AVX2 compares signed bytes only for equal and greater, so both inclusive bounds are moved out by
// one: '0' to '9' becomes above 0x2F and below 0x3A. `high` must stay below 0x7F, or the upper
// bound wraps to a negative value.
inline __m256i in_range(__m256i c, char low, char high) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(low - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), c));
}

// Reads text[-2] to text[63], so the two bytes before the chunk must be readable and hold the
// characters that precede it; pairs[0] and pairs[1] are built from them. `pairs` must be aligned
// to 32 bytes for the stores.
ChunkClasses classify_avx2(const std::uint8_t* text, std::uint8_t* pairs) {
  ChunkClasses classes;
  for (int lane = 0; lane < 2; ++lane) {
    const std::uint8_t* at = text + 32 * lane;
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    const __m256i two_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 2));

    // Signed compares suffice: bytes 0x80 and up are negative and match nothing.
    const __m256i digit = _mm256_or_si256(in_range(c, '0', '9'), in_range(c, 'A', 'F'));
    const __m256i line_feed = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'));
    // A line feed is in both masks: as a separator it closes a pair, as a line feed it also ends
    // the piece. A carriage return only separates.
    const __m256i separator =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(' ')),
                                        _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r'))),
                        line_feed);
    const __m256i nul = _mm256_cmpeq_epi8(c, _mm256_setzero_si256());

    // There is no shift for single bytes, so 16-bit lanes are shifted and the mask removes the
    // bits that crossed from the neighbouring byte. For "4F " the space's position gets 0x40 |
    // 0x0F = 0x4F.
    const __m256i high = _mm256_and_si256(_mm256_slli_epi16(nibbles(two_before), 4),
                                          _mm256_set1_epi8(static_cast<char>(0xF0)));
    const __m256i low = _mm256_and_si256(nibbles(before), _mm256_set1_epi8(0x0F));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 32 * lane), _mm256_or_si256(high, low));

    const int shift = 32 * lane;
    classes.digit |= mask_of(digit) << shift;
    classes.separator |= mask_of(separator) << shift;
    classes.line_feed |= mask_of(line_feed) << shift;
    classes.nul |= mask_of(nul) << shift;
  }
  return classes;
}

// For each 8-bit mask, the shuffle that packs the bytes its bits select.
constexpr auto packing_shuffles = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::size_t packed = 0;
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      // Mask 0x24 has bits 2 and 5 set, so its row begins 2, 5 and the other six entries are 0x80.
      if ((mask >> bit) & 1) table[mask][packed++] = bit;
    }
    for (; packed < 8; ++packed) table[mask][packed] = 0x80;  // zero
  }
  return table;
}();

// Packs eight pairs at a time with one shuffle: no work per closed pair.
std::uint8_t* emit_packed(const std::uint8_t* pairs, std::uint64_t closed, std::uint8_t* out) {
  for (int group = 0; group < 8; ++group, closed >>= 8) {
    const auto mask = static_cast<std::size_t>(closed & 0xFF);
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + 8 * group));
    const __m128i shuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packing_shuffles[mask].data()));
    // Stores eight bytes whatever the mask, but `out` moves on only by the number selected, so the
    // next group overwrites the spare ones. After the last group up to eight bytes past the
    // returned end have been written, and the buffer must have room for them.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(eight, shuffle));
    out += std::popcount(mask);
  }
  return out;
}

// For each phase, the shuffle that gathers the bytes of each 16-position
// lane of a chunk in phase, and where each lane's bytes go in the output.
struct PhaseLayout {
  // The alignment is required by the aligned loads of both 32-byte halves.
  alignas(32) std::array<std::uint8_t, 64> shuffle;
  std::array<std::uint8_t, 4> lane_start;
};

// Phase 0 takes positions 0, 3, 6 and so on to 63: its four lanes hold 6, 5, 5 and 6 bytes, which
// puts the lane starts at 0, 6, 11 and 16. Phases 1 and 2 select 21 bytes each, not 22.
constexpr auto phase_layouts = [] {
  std::array<PhaseLayout, 3> layouts{};
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    PhaseLayout& layout = layouts[phase];
    std::uint8_t written = 0;
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      layout.lane_start[lane] = written;
      std::uint32_t packed = 0;
      for (std::uint32_t at = 0; at < 16; ++at) {
        if ((16 * lane + at) % 3 == phase)
          layout.shuffle[16 * lane + packed++] = static_cast<std::uint8_t>(at);
      }
      written = static_cast<std::uint8_t>(written + packed);
      for (; packed < 16; ++packed) layout.shuffle[16 * lane + packed] = 0x80;
    }
  }
  return layouts;
}();

// A chunk in phase: two shuffles and four stores, whatever the bytes.
std::uint8_t* emit_in_phase_avx2(const std::uint8_t* pairs, std::uint32_t phase,
                                 std::uint8_t* out) {
  const PhaseLayout& layout = phase_layouts[phase];
  const __m256i low = _mm256_shuffle_epi8(
      _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs)),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.shuffle.data())));
  const __m256i high = _mm256_shuffle_epi8(
      _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs + 32)),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.shuffle.data() + 32)));
  // The stores must go in rising order: each writes 16 bytes, of which 5 or 6 count, and the next
  // covers the zeros behind them. The last lane starts at 16 in every phase, so 32 bytes of `out`
  // are always written.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + layout.lane_start[1]),
                   _mm256_extracti128_si256(low, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + layout.lane_start[2]),
                   _mm256_castsi256_si128(high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + layout.lane_start[3]),
                   _mm256_extracti128_si256(high, 1));
  return out + bytes_in_phase(phase);
}

}  // namespace

// `size` must be a multiple of 64, since the loop classifies whole chunks: a size of 100 would
// read up to text[127]. Chunks that scan_chunk declines go through scan_bytewise with the same
// state, so the two can alternate within one call.
std::size_t scan_chunks_avx2(const std::uint8_t* text, std::size_t size, ScanState& state,
                             std::uint8_t* out) {
  // As lambdas, so that the chunk loop calls them directly and inlines them.
  return scan_chunks_with(
      [](const std::uint8_t* at, std::uint8_t* pairs) { return classify_avx2(at, pairs); },
      [](const std::uint8_t* pairs, std::uint64_t closed, std::uint8_t* to) {
        return emit_packed(pairs, closed, to);
      },
      [](const std::uint8_t* pairs, std::uint32_t phase, std::uint8_t* to) {
        return emit_in_phase_avx2(pairs, phase, to);
      },
      text, size, state, out);
}

}  // namespace hextab::detail
