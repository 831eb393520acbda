// The SSE2 path: every x86-64 processor has it, and most 32-bit ones; chosen
// at run time where it is there. Included only by files compiled for SSE2:
// the scanner's entry and the checker's classifier.
#pragma once

#include <emmintrin.h>

#include "table/read/scanner/chunk_rule.hpp"

namespace hextab::detail {
namespace {

inline __m128i nibbles(__m128i c) {
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('9')), _mm_set1_epi8(7));
  return _mm_sub_epi8(_mm_sub_epi8(c, _mm_set1_epi8('0')), letter);
}

inline ChunkMask mask_of(__m128i lanes) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(lanes));
}

inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

struct Sse2 {
  static ChunkClasses classify(const std::uint8_t* text) {
    ChunkClasses classes;
    for (std::uint32_t lane = 0; lane < chunk_size / 16; ++lane) {
      const __m128i c = load(text + 16 * lane);
      // Signed compares suffice: bytes 0x80 and up are negative and match nothing.
      const __m128i decimal = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
      const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)),
                                           _mm_cmplt_epi8(c, _mm_set1_epi8('F' + 1)));
      const __m128i line_feed = _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'));
      __m128i separator = _mm_setzero_si128();
      for (const std::uint8_t byte : separator_bytes) {
        separator =
            _mm_or_si128(separator, _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(byte))));
      }
      const __m128i nul = _mm_cmpeq_epi8(c, _mm_setzero_si128());
      const std::uint32_t shift = 16 * lane;
      classes.digit |= mask_of(_mm_or_si128(decimal, letter)) << shift;
      classes.separator |= mask_of(separator) << shift;
      classes.line_feed |= mask_of(line_feed) << shift;
      classes.nul |= mask_of(nul) << shift;
    }
    return classes;
  }

  static void pairs(const std::uint8_t* text, std::uint8_t* pairs) {
    for (std::uint32_t lane = 0; lane < chunk_size / 16; ++lane) {
      const std::uint8_t* at = text + 16 * lane;
      const __m128i high = _mm_and_si128(_mm_slli_epi16(nibbles(load(at - 2)), 4),
                                         _mm_set1_epi8(static_cast<char>(0xF0)));
      const __m128i low = _mm_and_si128(nibbles(load(at - 1)), _mm_set1_epi8(0x0F));
      _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 16 * lane), _mm_or_si128(high, low));
    }
  }

  static std::uint8_t* emit(const std::uint8_t* pairs, ChunkMask closed, std::uint8_t* out) {
    return emit_bit_by_bit(pairs, closed, out);
  }

  // Without a byte shuffle, the pairs are worked out in full and every
  // third one is kept.
  static std::uint8_t* emit_in_phase(const std::uint8_t* text, std::uint32_t phase,
                                     std::uint8_t* out) {
    alignas(16) std::uint8_t all_pairs[64];
    pairs(text, all_pairs);
    const std::uint32_t count = bytes_in_phase(phase);
    for (std::uint32_t k = 0; k < count; ++k) out[k] = all_pairs[phase + 3 * k];
    return out + count;
  }
};

}  // namespace
}  // namespace hextab::detail
