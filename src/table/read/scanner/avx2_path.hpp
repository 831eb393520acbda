// The AVX2 path, chosen at run time. Included only by files compiled for
// AVX2: the scanner's entry and the checker's classifier.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>

#include "table/read/scanner/chunk_rule.hpp"

namespace hextab::detail {
namespace {

// Digit values in the low nibble of each digit's byte.
inline __m256i nibbles(__m256i c) {
  const __m256i letter =
      _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('9')), _mm256_set1_epi8(7));
  return _mm256_sub_epi8(_mm256_sub_epi8(c, _mm256_set1_epi8('0')), letter);
}

inline ChunkMask mask_of(__m256i lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

inline __m256i in_range(__m256i c, char low, char high) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(low - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), c));
}

inline __m256i load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// For each 8-bit mask, the shuffle that packs the bytes its bits select.
constexpr auto packing_shuffles = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::size_t packed = 0;
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      if ((mask >> bit) & 1) table[mask][packed++] = bit;
    }
    for (; packed < 8; ++packed) table[mask][packed] = 0x80;  // zero
  }
  return table;
}();

// How a chunk in phase is gathered, for each phase. Each 16-position lane
// holds at most six separators; its shuffles bring the first digit before
// each separator to bytes 0 to 5 of the lane, from the text loaded two
// positions back, and the second digit to bytes 8 to 13, from the text
// loaded one position back. lane_start is where each lane's bytes go.
struct PhaseLayout {
  alignas(32) std::array<std::uint8_t, 64> first_digits;
  alignas(32) std::array<std::uint8_t, 64> second_digits;
  std::array<std::uint8_t, 4> lane_start;
};

constexpr auto phase_layouts = [] {
  std::array<PhaseLayout, 3> layouts{};
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    PhaseLayout& layout = layouts[phase];
    layout.first_digits.fill(0x80);  // zero
    layout.second_digits.fill(0x80);
    std::uint8_t written = 0;
    for (std::uint32_t lane = 0; lane < chunk_size / 16; ++lane) {
      layout.lane_start[lane] = written;
      std::uint32_t packed = 0;
      for (std::uint8_t at = 0; at < 16; ++at) {
        if ((16 * lane + at) % 3 != phase) continue;
        layout.first_digits[16 * lane + packed] = at;
        layout.second_digits[16 * lane + 8 + packed] = at;
        ++packed;
      }
      written = static_cast<std::uint8_t>(written + packed);
    }
  }
  return layouts;
}();

struct Avx2 {
  static ChunkClasses classify(const std::uint8_t* text) {
    ChunkClasses classes;
    for (std::uint32_t half = 0; half < chunk_size / 32; ++half) {
      const __m256i c = load(text + 32 * half);
      // Signed compares suffice: bytes 0x80 and up are negative and match nothing.
      const __m256i digit = _mm256_or_si256(in_range(c, '0', '9'), in_range(c, 'A', 'F'));
      const __m256i line_feed = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'));
      __m256i separator = _mm256_setzero_si256();
      for (const std::uint8_t byte : separator_bytes) {
        separator = _mm256_or_si256(
            separator, _mm256_cmpeq_epi8(c, _mm256_set1_epi8(static_cast<char>(byte))));
      }
      const std::uint32_t shift = 32 * half;
      classes.digit |= mask_of(digit) << shift;
      classes.separator |= mask_of(separator) << shift;
      classes.line_feed |= mask_of(line_feed) << shift;
    }
    // A NUL is neither a digit nor a separator: look for one only where
    // some character is neither.
    if ((classes.digit | classes.separator) != ~ChunkMask{0}) {
      for (std::uint32_t half = 0; half < chunk_size / 32; ++half) {
        const __m256i nul = _mm256_cmpeq_epi8(load(text + 32 * half), _mm256_setzero_si256());
        classes.nul |= mask_of(nul) << (32 * half);
      }
    }
    return classes;
  }

  static void pairs(const std::uint8_t* text, std::uint8_t* pairs) {
    for (std::uint32_t half = 0; half < chunk_size / 32; ++half) {
      const std::uint8_t* at = text + 32 * half;
      const __m256i high = _mm256_and_si256(_mm256_slli_epi16(nibbles(load(at - 2)), 4),
                                            _mm256_set1_epi8(static_cast<char>(0xF0)));
      const __m256i low = _mm256_and_si256(nibbles(load(at - 1)), _mm256_set1_epi8(0x0F));
      _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 32 * half), _mm256_or_si256(high, low));
    }
  }

  // Packs eight pairs at a time with one shuffle: no work per closed pair.
  static std::uint8_t* emit(const std::uint8_t* pairs, ChunkMask closed, std::uint8_t* out) {
    for (std::uint32_t group = 0; group < chunk_size / 8; ++group, closed >>= 8) {
      const auto mask = static_cast<std::size_t>(closed & 0xFF);
      const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + 8 * group));
      const __m128i shuffle =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packing_shuffles[mask].data()));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(eight, shuffle));
      out += std::popcount(mask);
    }
    return out;
  }

  // A chunk in phase: the digits are gathered before they are converted, so
  // the conversion works on the bytes written only.
  static std::uint8_t* emit_in_phase(const std::uint8_t* text, std::uint32_t phase,
                                     std::uint8_t* out) {
    const PhaseLayout& layout = phase_layouts[phase];
    for (std::size_t half = 0; half < chunk_size / 32; ++half) {
      const std::uint8_t* at = text + 32 * half;
      const auto* first = reinterpret_cast<const __m256i*>(layout.first_digits.data()) + half;
      const auto* second = reinterpret_cast<const __m256i*>(layout.second_digits.data()) + half;
      const __m256i digits =
          nibbles(_mm256_or_si256(_mm256_shuffle_epi8(load(at - 2), _mm256_load_si256(first)),
                                  _mm256_shuffle_epi8(load(at - 1), _mm256_load_si256(second))));
      // Digit values are below 16, so the shift moves no bits between the
      // bytes that are kept.
      const __m256i bytes =
          _mm256_or_si256(_mm256_slli_epi16(digits, 4), _mm256_bsrli_epi128(digits, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + layout.lane_start[2 * half]),
                       _mm256_castsi256_si128(bytes));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + layout.lane_start[2 * half + 1]),
                       _mm256_extracti128_si256(bytes, 1));
    }
    return out + bytes_in_phase(phase);
  }
};

}  // namespace
}  // namespace hextab::detail
