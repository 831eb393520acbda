#include "table/dump/table_dump.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HEXTAB_DUMP_VECTOR_PATH 1
#include <tmmintrin.h>
#else
#define HEXTAB_DUMP_VECTOR_PATH 0
#endif

namespace hextab {
namespace {

constexpr char digits[] = "0123456789ABCDEF";

// Each byte's pair and a space, padded to four bytes so that one fixed-size
// copy writes it; the pad lands where the next pair or the line end goes.
using PairText = std::array<std::uint8_t, 4>;
constexpr std::array<PairText, 256> pair_texts = [] {
  std::array<PairText, 256> texts{};
  for (unsigned b = 0; b < 256; ++b) {
    texts[b] = {static_cast<std::uint8_t>(digits[b >> 4]),
                static_cast<std::uint8_t>(digits[b & 15]), ' ', ' '};
  }
  return texts;
}();

// `at` is just past the space that follows a line's last pair: that space
// becomes the line end.
std::uint8_t* end_line(std::uint8_t* at, bool crlf) {
  if (!crlf) {
    at[-1] = '\n';
    return at;
  }
  at[-1] = '\r';
  at[0] = '\n';
  return at + 1;
}

#if HEXTAB_DUMP_VECTOR_PATH

// Where each of the 48 characters of 16 formatted bytes comes from. Of the
// 32 digits, `a` holds those of bytes 0 to 7 and `b` those of bytes 8 to 15,
// high digit first; character 3k + 2 is the space after byte k. A lane of
// -128 takes nothing from that register.
struct Spread {
  alignas(16) std::int8_t from_a[3][16];
  alignas(16) std::int8_t from_b[3][16];
  alignas(16) std::int8_t spaces[3][16];
};
constexpr Spread spread = [] {
  Spread s{};
  for (int i = 0; i < 48; ++i) {
    const int pair = i / 3, part = i % 3, chunk = i / 16, lane = i % 16;
    s.from_a[chunk][lane] = s.from_b[chunk][lane] = -128;
    s.spaces[chunk][lane] = part == 2 ? ' ' : 0;
    if (part == 2) continue;
    if (pair < 8) {
      s.from_a[chunk][lane] = static_cast<std::int8_t>(2 * pair + part);
    } else {
      s.from_b[chunk][lane] = static_cast<std::int8_t>(2 * (pair - 8) + part);
    }
  }
  return s;
}();

__attribute__((target("ssse3"))) inline __m128i load(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// 16 bytes to 48 characters "HH HH ... HH ".
__attribute__((target("ssse3"))) inline void format_16(const std::uint8_t* bytes,
                                                       std::uint8_t* out) {
  const __m128i digit_of = load(digits);
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i x = load(bytes);
  const __m128i high = _mm_shuffle_epi8(digit_of, _mm_and_si128(_mm_srli_epi16(x, 4), low_nibble));
  const __m128i low = _mm_shuffle_epi8(digit_of, _mm_and_si128(x, low_nibble));
  const __m128i a = _mm_unpacklo_epi8(high, low);
  const __m128i b = _mm_unpackhi_epi8(high, low);
  // Characters 0-15 hold bytes 0 to 5 only, 32-47 bytes 10 to 15 only.
  const __m128i first =
      _mm_or_si128(_mm_shuffle_epi8(a, load(spread.from_a[0])), load(spread.spaces[0]));
  const __m128i second = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, load(spread.from_a[1])),
                                                   _mm_shuffle_epi8(b, load(spread.from_b[1]))),
                                      load(spread.spaces[1]));
  const __m128i third =
      _mm_or_si128(_mm_shuffle_epi8(b, load(spread.from_b[2])), load(spread.spaces[2]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), third);
}

// A line takes whole groups of 16 bytes, the last reaching into the next
// line (whose characters then overwrite what it wrote past the line end),
// so the last lines, where that group would read past the bytes, go the
// portable way.
__attribute__((target("ssse3"))) std::size_t format_lines_ssse3(const std::uint8_t* bytes,
                                                                std::size_t lines,
                                                                TableLayout layout,
                                                                std::uint8_t* out) {
  const std::size_t width = layout.width;
  const std::size_t groups = (width + 15) / 16;
  const std::size_t reach = 16 * groups;
  const std::size_t fast_lines = lines * width < reach ? 0 : (lines * width - reach) / width + 1;
  std::uint8_t* at = out;
  for (std::size_t line = 0; line < fast_lines; ++line) {
    for (std::size_t group = 0; group < groups; ++group)
      format_16(bytes + 16 * group, at + 48 * group);
    at = end_line(at + 3 * width, layout.crlf);
    bytes += width;
  }
  at += detail::format_lines_portable(bytes, lines - fast_lines, layout, at);
  return static_cast<std::size_t>(at - out);
}

#endif  // HEXTAB_DUMP_VECTOR_PATH

}  // namespace

namespace detail {

std::size_t format_lines_portable(const std::uint8_t* bytes, std::size_t lines, TableLayout layout,
                                  std::uint8_t* out) {
  std::uint8_t* at = out;
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::uint32_t pair = 0; pair < layout.width; ++pair, at += 3) {
      std::memcpy(at, pair_texts[*bytes++].data(), sizeof(PairText));
    }
    at = end_line(at, layout.crlf);
  }
  return static_cast<std::size_t>(at - out);
}

LineFormatter vector_line_formatter() {
#if HEXTAB_DUMP_VECTOR_PATH
  return __builtin_cpu_supports("ssse3") ? format_lines_ssse3 : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace detail

namespace {

detail::LineFormatter best_line_formatter() {
  static const detail::LineFormatter vector = detail::vector_line_formatter();
  return vector != nullptr ? vector : detail::format_lines_portable;
}

}  // namespace

TableFormatter::TableFormatter(TableLayout layout)
    : TableFormatter(layout, best_line_formatter()) {}

TableFormatter::TableFormatter(TableLayout layout, detail::LineFormatter lines)
    : layout_(layout), lines_(lines) {}

std::uint8_t* TableFormatter::add_line_end(std::uint8_t* out) const {
  if (layout_.crlf) *out++ = '\r';
  *out++ = '\n';
  return out;
}

std::size_t TableFormatter::format(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  const std::uint8_t* next = bytes.data();
  const std::uint8_t* const end = next + bytes.size();
  std::uint8_t* at = out;
  // One pair at a time where a line is begun or left open; whole lines at
  // full speed.
  auto add_pair = [&] {
    if (column_ != 0) *at++ = ' ';
    std::memcpy(at, pair_texts[*next++].data(), 2);
    at += 2;
    if (++column_ == layout_.width) {
      at = add_line_end(at);
      column_ = 0;
    }
  };
  while (column_ != 0 && next != end) add_pair();
  const std::size_t lines = static_cast<std::size_t>(end - next) / layout_.width;
  at += lines_(next, lines, layout_, at);
  next += lines * layout_.width;
  while (next != end) add_pair();
  return static_cast<std::size_t>(at - out);
}

std::size_t TableFormatter::finish(std::uint8_t* out) {
  if (column_ == 0) return 0;
  column_ = 0;
  return static_cast<std::size_t>(add_line_end(out) - out);
}

}  // namespace hextab
