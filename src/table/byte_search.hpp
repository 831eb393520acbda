// Finding one byte value in memory, as memchr does. Kept apart because the C
// runtimes differ: glibc's memchr takes the widest vectors the processor
// has, while the msvcrt.dll of Wine goes a byte at a time (half the time of
// the Windows program on a large table), and the text reader looks through
// every byte of the table at least twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the C runtime's memchr is not known to be fast, x86 processors with
// SSE2 look at 32 bytes a step (byte_search.cpp).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__GLIBC__)
#define HEXTAB_OWN_BYTE_SEARCH 1
#else
#define HEXTAB_OWN_BYTE_SEARCH 0
#endif

namespace hextab {

// The first byte of [begin, end) equal to `value`, or end when there is none.
#if HEXTAB_OWN_BYTE_SEARCH
const std::uint8_t* find_byte(const std::uint8_t* begin, const std::uint8_t* end,
                              std::uint8_t value);
#else
inline const std::uint8_t* find_byte(const std::uint8_t* begin, const std::uint8_t* end,
                                     std::uint8_t value) {
  if (begin == end) return end;  // memchr wants a valid pointer even for no bytes
  const void* found = std::memchr(begin, value, static_cast<std::size_t>(end - begin));
  return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
}
#endif

}  // namespace hextab
