/*
 * Finds the first match in a byte range by SSE2 compares where the processor has them, and through
 * memchr elsewhere. find_byte() makes that choice, asking the processor on its first call and
 * keeping the answer. When HEXTAB_OWN_BYTE_SEARCH is 0 this compiles to nothing and the header's
 * inline version serves.
 */
#include "table/byte_search.hpp"

#if HEXTAB_OWN_BYTE_SEARCH
#include <emmintrin.h>

#include <bit>

namespace hextab {
namespace {

// Compiled for SSE2 alone, and taken only where the processor has it: not
// every 32-bit processor does.
__attribute__((target("sse2"))) const std::uint8_t* find_byte_sse2(const std::uint8_t* at,
                                                                   const std::uint8_t* end,
                                                                   std::uint8_t value) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; end - at >= 32; at += 32) {
    const __m128i low =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
    const __m128i high =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), wanted);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
      // Bit i stands for byte at + i, so the lowest set bit is the first match: one at byte 20
      // sets bit 4 of high, shifted to bit 20.
      const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                         (static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
      return at + std::countr_zero(found);
    }
  }
  // The last 31 bytes at most go singly, as a full step would read past end.
  for (; at < end; ++at) {
    if (*at == value) return at;
  }
  return end;
}

}  // namespace

const std::uint8_t* find_byte(const std::uint8_t* begin, const std::uint8_t* end,
                              std::uint8_t value) {
  static const bool has_sse2 = __builtin_cpu_supports("sse2") != 0;
  if (has_sse2) return find_byte_sse2(begin, end, value);
  if (begin == end) return end;  // memchr wants a valid pointer even for no bytes
  const void* found = std::memchr(begin, value, static_cast<std::size_t>(end - begin));
  return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
}

}  // namespace hextab
#endif
