#include "table/table_check.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "table/converter_stream.hpp"
#include "table/scanner/hex_scanner.hpp"
#include "table/scanner/scanner_internal.hpp"

#if HEXTAB_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace hextab {
namespace {

using detail::is_hex_digit;
using detail::nibble_of;

// A line of more characters than this is read in several pieces.
constexpr std::uint64_t longest_whole_line = piece_capacity - 1;
constexpr std::size_t quoted_bytes = 16;  // of a word, in a message
constexpr std::size_t listed_bytes = 8;   // that a comment line gives, in a message

// ------------------------------------------------------------- messages --

std::string hex_byte(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// One byte of a word as it reads in a message: printable ASCII as it is,
// anything else escaped, so messages are plain ASCII.
std::string shown_byte(std::uint8_t byte) {
  if (byte == '\\' || byte == '\'') return std::string{'\\', static_cast<char>(byte)};
  if (byte == '\t') return "\\t";
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  return "\\x" + hex_byte(byte);
}

std::string ordinal(std::uint64_t n) {
  const std::uint64_t tens = n % 100;
  const std::uint64_t units = n % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : units == 1               ? "st"
                       : units == 2               ? "nd"
                       : units == 3               ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why a byte of a word is not part of a pair.
std::string why_not_a_digit(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'f') return "lower case is not a digit";
  if (byte == '\t') return "a tab is not a separator";
  if (byte == ',') return "a comma is not a separator";
  if (byte >= 0x80) return "a byte above 0x7F is not a separator";
  std::string reason = byte >= 0x20 && byte < 0x7F ? "'" : "byte 0x";
  reason += byte >= 0x20 && byte < 0x7F ? shown_byte(byte) + "'" : hex_byte(byte);
  return reason + " is neither a hex digit nor a separator";
}

std::string why_a_run(std::uint64_t digits) {
  if (digits == 0) return "no pair follows 0x";
  if (digits == 1) return "a single digit is not a pair";
  if (digits % 3 == 2) {
    return "in a run of " + std::to_string(digits) + " digits only the last two give a byte";
  }
  return "in a run of " + std::to_string(digits) +
         " digits a third digit drops the pair and begins nothing";
}

// -------------------------------------------------------- chunk classes --

struct ChunkMasks {
  std::uint64_t digit = 0;
  std::uint64_t space = 0;
  std::uint64_t line_feed = 0;
};

// Classifies `count` chunks of 64 bytes from `text` into `masks`.
using ChunkClassifier = void (*)(const std::uint8_t* text, std::size_t count, ChunkMasks* masks);

#if HEXTAB_VECTOR_PATHS
// Compiled for SSE2 alone: not every 32-bit processor has it.
__attribute__((target("sse2"))) void classify_sse2(const std::uint8_t* text, std::size_t count,
                                                   ChunkMasks* masks) {
  const auto mask = [](int lane_bits) {
    return std::uint64_t{static_cast<std::uint16_t>(lane_bits)};
  };
  for (std::size_t chunk = 0; chunk < count; ++chunk, text += 64) {
    ChunkMasks& m = masks[chunk];
    m = {};
    for (int lane = 0; lane < 4; ++lane) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * lane));
      // Signed compares suffice: bytes 0x80 and up are negative and match nothing.
      const __m128i decimal = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
      const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)),
                                           _mm_cmplt_epi8(c, _mm_set1_epi8('F' + 1)));
      const int shift = 16 * lane;
      m.digit |= mask(_mm_movemask_epi8(_mm_or_si128(decimal, letter))) << shift;
      m.space |= mask(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')))) << shift;
      m.line_feed |= mask(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')))) << shift;
    }
  }
}

// The same with AVX2, for processors that have it (chosen at run time).
__attribute__((target("avx2"))) void classify_avx2(const std::uint8_t* text, std::size_t count,
                                                   ChunkMasks* masks) {
  const auto mask = [](__m256i lanes) __attribute__((target("avx2"))) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))};
  };
  for (std::size_t chunk = 0; chunk < count; ++chunk, text += 64) {
    ChunkMasks& m = masks[chunk];
    m = {};
    for (int half = 0; half < 2; ++half) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * half));
      const __m256i decimal = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), c));
      const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('A' - 1)),
                                              _mm256_cmpgt_epi8(_mm256_set1_epi8('F' + 1), c));
      const int shift = 32 * half;
      m.digit |= mask(_mm256_or_si256(decimal, letter)) << shift;
      m.space |= mask(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(' '))) << shift;
      m.line_feed |= mask(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'))) << shift;
    }
  }
}

#endif

void classify_bytewise(const std::uint8_t* text, std::size_t count, ChunkMasks* masks) {
  for (std::size_t chunk = 0; chunk < count; ++chunk, text += 64) {
    ChunkMasks& m = masks[chunk];
    m = {};
    for (unsigned i = 0; i < 64; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (is_hex_digit(text[i])) m.digit |= bit;
      if (text[i] == ' ') m.space |= bit;
      if (text[i] == '\n') m.line_feed |= bit;
    }
  }
}

ChunkClassifier best_classifier() {
#if HEXTAB_VECTOR_PATHS
  if (__builtin_cpu_supports("avx2")) return classify_avx2;
  if (__builtin_cpu_supports("sse2")) return classify_sse2;
#endif
  return classify_bytewise;
}

// What a row of clean chunks changes, followed mask by mask.
struct CleanRun {
  std::uint64_t open = 0;         // digits of the word going on at the end: 0, 1 or 2
  std::uint64_t column = 0;       // bytes of the line so far
  std::uint64_t lines = 0;        // line feeds taken
  std::uint64_t bytes = 0;        // pairs closed
  std::uint64_t pieces_left = 0;  // line reads before the limit
  bool data_line = false;         // the line going on has a word
};

// Takes one chunk when it gives no finding: only digits, spaces and line
// feeds, every run of digits a pair, no line past 98 characters, the limit
// not in reach. Returns false, changing nothing, for any other chunk.
[[gnu::always_inline]] inline bool take_clean_chunk(const ChunkMasks& masks, CleanRun& run) {
  constexpr std::uint64_t last_bit = std::uint64_t{1} << 63;
  const std::uint64_t digits = masks.digit;
  const std::uint64_t line_feeds = masks.line_feed;
  const std::uint64_t open = run.open;
  if ((digits | masks.space | line_feeds) != ~std::uint64_t{0}) return false;
  const std::uint64_t after_one = (digits << 1) | (open >= 1 ? 1 : 0);
  const std::uint64_t after_two = (digits << 2) | (open >= 2 ? 1 : 0) | (open >= 1 ? 2 : 0);
  if ((digits & after_one & after_two) != 0) return false;  // a run of three or more
  const std::uint64_t run_ends = digits & ~(digits >> 1) & ~last_bit;
  if ((run_ends & ~after_one) != 0) return false;    // a single digit
  if (open == 1 && (digits & 1) == 0) return false;  // the word going on is one digit
  const std::uint64_t first_line =
      line_feeds != 0 ? static_cast<std::uint64_t>(std::countr_zero(line_feeds)) : 64;
  if (run.column + first_line > longest_whole_line) return false;
  const auto lines_ended = static_cast<std::uint64_t>(std::popcount(line_feeds));
  if (run.lines + lines_ended >= run.pieces_left) return false;

  run.bytes += static_cast<std::uint64_t>(std::popcount(run_ends)) +
               (open == 2 && (digits & 1) == 0 ? 1 : 0);
  if (line_feeds != 0) {
    const int last_line_feed = 63 - std::countl_zero(line_feeds);
    run.data_line = last_line_feed != 63 && (digits >> (last_line_feed + 1)) != 0;
    run.lines += lines_ended;
    run.column = static_cast<std::uint64_t>(std::countl_zero(line_feeds));
  } else {
    run.data_line = run.data_line || digits != 0;
    run.column += 64;
  }
  run.open = (digits & last_bit) == 0 ? 0 : (digits >> 62) & 1 ? 2 : 1;
  return true;
}

// Takes clean chunks from the front of `masks`; returns how many.
using CleanChunkTaker = std::size_t (*)(const ChunkMasks* masks, std::size_t count, CleanRun& run);

std::size_t take_clean_chunks_portable(const ChunkMasks* masks, std::size_t count, CleanRun& run) {
  CleanRun local = run;  // a copy the masks cannot alias, so that it stays in registers
  std::size_t taken = 0;
  while (taken < count && take_clean_chunk(masks[taken], local)) ++taken;
  run = local;
  return taken;
}

#if HEXTAB_VECTOR_PATHS
// The x86-64 baseline has no popcnt instruction, and the library call in its
// place costs more than the rest of the chunk: processors that have it get
// this copy.
__attribute__((target("popcnt"))) std::size_t take_clean_chunks_popcnt(const ChunkMasks* masks,
                                                                       std::size_t count,
                                                                       CleanRun& run) {
  CleanRun local = run;  // a copy the masks cannot alias, so that it stays in registers
  std::size_t taken = 0;
  while (taken < count && take_clean_chunk(masks[taken], local)) ++taken;
  run = local;
  return taken;
}

CleanChunkTaker best_clean_chunk_taker() {
  return __builtin_cpu_supports("popcnt") ? take_clean_chunks_popcnt : take_clean_chunks_portable;
}
#else
CleanChunkTaker best_clean_chunk_taker() {
  return take_clean_chunks_portable;
}
#endif

// ------------------------------------------------------------ explainer --

bool only_separators(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte != ' ' && byte != '\r' && byte != '\n') return false;
  }
  return true;
}

enum class LineKind : std::uint8_t {
  blank,  // no word yet
  slash,  // the first word begins with '/': the next byte decides
  data,
  comment,  // the first word begins with '#', ';' or "//"
  address,  // the first word begins with '@'
};

enum class Problem : std::uint8_t { none, run, byte };

// The word being read: the scanner's rule followed over its bytes, and the
// first thing in it that keeps it from being one clean pair.
struct Word {
  bool open = false;
  std::uint64_t column = 0;
  std::uint64_t length = 0;
  std::array<std::uint8_t, quoted_bytes> quote{};
  PairState pair = PairState::idle;
  std::uint8_t pending = 0;
  std::uint64_t run = 0;  // digits in the run going on
  Problem problem = Problem::none;
  std::uint8_t problem_byte = 0;
  std::uint64_t problem_run = 0;
  bool began_dropped = false;  // in the rest of a piece that a NUL dropped
  std::uint64_t dropping_nul = 0;
  bool has_nul = false;
  bool cut = false;  // a piece ended inside it, or between it and its separator
  std::uint64_t cut_after = 0;

  std::string quoted() const {
    std::string text = "'";
    for (std::size_t i = 0; i < length && i < quoted_bytes; ++i) text += shown_byte(quote[i]);
    if (length > quoted_bytes) text += "...";
    return text + "'";
  }
};

// Follows the text byte by byte where it needs explaining, and takes chunks
// of clean pairs, spaces and line ends 64 bytes at a time.
class Explainer final : public TextObserver {
 public:
  Explainer(FindingSink& sink, CheckResult& result) : sink_(sink), result_(result) {}

  void take(std::span<const std::uint8_t> text) override {
    const std::uint8_t* at = text.data();
    std::size_t left = text.size();
    while (left >= 64 && !limit_reached_) {
      const std::size_t clean = take_clean_chunks(at, left / 64);
      at += 64 * clean;
      left -= 64 * clean;
      if (left < 64) break;
      for (std::size_t i = 0; i < 64 && !limit_reached_; ++i) step(at[i]);
      at += 64;
      left -= 64;
    }
    for (; left > 0 && !limit_reached_; --left) step(*at++);
  }

  enum class AfterCtrlZ : std::uint8_t { no_ctrl_z, separators, text };

  void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) override {
    after_ctrl_z_ = only_separators(rest_of_block) ? AfterCtrlZ::separators : AfterCtrlZ::text;
  }
  // What the block of the Ctrl-Z that ended the text held after it.
  AfterCtrlZ what_followed_ctrl_z() const { return after_ctrl_z_; }

  // The text has ended; `ctrl_z_followed`: more than separators came after
  // the Ctrl-Z that ended it.
  void finish(bool ctrl_z_followed) {
    const bool closes_at_end = word_.open && word_.pair == PairState::two_digits;
    const std::uint8_t last_byte = word_.pending;
    const std::uint64_t end_column = column_ + 1;
    if (word_.open) end_word();
    if (column_ > 0) end_line();
    if (closes_at_end) {
      report(FindingKind::no_final_line_feed, line_, end_column,
             "the last line has no line feed: hextab still gives its last byte, " +
                 hex_byte(last_byte) + ", but tools that need a line end after every pair drop it");
    }
    if (ctrl_z_followed) {
      report(FindingKind::after_ctrl_z, line_, end_column,
             "a Ctrl-Z ends the table here: hextab reads nothing after it, yet more than spaces "
             "and line ends follow");
    }
  }

  // The table needs more line reads than the converter allows.
  void too_long() {
    const std::uint64_t line = limit_reached_ ? limit_line_ : line_;
    const std::uint64_t column = limit_reached_ ? limit_column_ : column_ + 1;
    report(FindingKind::too_long, line, column,
           "the table goes on past " + with_thousands(max_line_reads) +
               " line reads: hextab refuses it and writes nothing");
  }

 private:
  void report(FindingKind kind, std::uint64_t line, std::uint64_t column, std::string text) {
    if (severity_of(kind) == Severity::warning) {
      ++result_.warnings;
    } else {
      ++result_.notes;
    }
    sink_.found(Finding{kind, line, column, std::move(text)});
  }

  // Nothing pending that a chunk of clean pairs could change.
  bool calm() const {
    if (piece_dropped_ || note_pending_) return false;
    if (kind_ != LineKind::blank && kind_ != LineKind::data) return false;
    return !word_.open ||
           (word_.length <= 2 && word_.run == word_.length && word_.problem == Problem::none &&
            !word_.cut && !word_.has_nul && !word_.began_dropped);
  }

  // Takes the chunks at `chunks` that give no finding, as many as come in a
  // row: only digits, spaces and line feeds, every run of digits a pair, no
  // line past 98 characters, the limit not in reach. Returns how many it
  // took; the state then is as if they had been followed byte by byte.
  std::size_t take_clean_chunks(const std::uint8_t* chunks, std::size_t count) {
    if (!calm()) return 0;
    CleanRun run;
    run.open = word_.open ? word_.length : 0;
    run.column = column_;
    run.pieces_left = max_line_reads - pieces_;
    run.data_line = kind_ == LineKind::data;
    static const ChunkClassifier classify = best_classifier();
    static const CleanChunkTaker take_from_batch = best_clean_chunk_taker();
    // Classified in batches that grow while the chunks stay clean, so that
    // text with findings everywhere classifies little in vain.
    std::array<ChunkMasks, 32> batch;
    std::size_t taken = 0;
    while (taken < count) {
      const std::size_t size = std::min(count - taken, std::size_t{1} << batch_growth_);
      classify(chunks + 64 * taken, size, batch.data());
      const std::size_t clean = take_from_batch(batch.data(), size, run);
      taken += clean;
      if (clean < size) {
        batch_growth_ = 0;
        break;
      }
      if (batch_growth_ < 5) ++batch_growth_;
    }
    const std::uint64_t column = run.column;
    const std::uint64_t open = run.open;
    const std::uint64_t lines = run.lines;
    const std::uint64_t bytes = run.bytes;
    const bool data_line = run.data_line;
    if (taken == 0) return 0;

    result_.bytes_from_words += bytes;
    line_ += lines;
    pieces_ += lines;
    column_ = column;
    piece_length_ = static_cast<std::uint32_t>(column);
    kind_ = data_line ? LineKind::data : LineKind::blank;
    if (open == 0) {
      word_.open = false;
      return taken;
    }
    const std::uint8_t* end = chunks + 64 * taken;
    word_ = Word{};
    word_.open = true;
    word_.column = column - open + 1;
    word_.length = open;
    word_.run = open;
    word_.quote[0] = end[-static_cast<std::ptrdiff_t>(open)];
    word_.quote[1] = end[-1];
    word_.pair = open == 2 ? PairState::two_digits : PairState::one_digit;
    word_.pending = static_cast<std::uint8_t>((nibble_of(end[-2]) << 4) | nibble_of(end[-1]));
    return taken;
  }

  void step(std::uint8_t c) {
    if (piece_length_ == piece_capacity) {  // the full piece ended before this byte
      piece_length_ = 0;
      piece_dropped_ = false;
      if (word_.open) {
        word_.pair = PairState::idle;
        if (!word_.cut) {
          word_.cut = true;
          word_.cut_after = column_;
        }
      }
    }
    ++column_;
    if (c == '\n') {
      end_word();
      end_line();
      ++line_;
      column_ = 0;
      piece_length_ = 0;
      piece_dropped_ = false;
      complete_piece();
      return;
    }
    ++piece_length_;
    if (c == ' ' || c == '\r') {
      end_word();
    } else {
      word_byte(c);
    }
    if (column_ == piece_capacity) {
      note_pending_ = true;
      release_note();
    }
    if (piece_length_ == piece_capacity) complete_piece();
  }

  void complete_piece() {
    ++pieces_;
    if (pieces_ >= max_line_reads && !limit_reached_) {
      limit_reached_ = true;
      limit_line_ = line_;
      limit_column_ = column_ + 1;
    }
  }

  void word_byte(std::uint8_t c) {
    if (!word_.open) {
      word_ = Word{};
      word_.open = true;
      word_.column = column_;
      word_.began_dropped = piece_dropped_;
      word_.dropping_nul = nul_column_;
    }
    if (kind_ == LineKind::slash) {
      kind_ = c == '/' ? LineKind::comment : LineKind::data;
    } else if (kind_ == LineKind::blank) {
      marker_column_ = column_;
      kind_ = c == '#' || c == ';' ? LineKind::comment
              : c == '@'           ? LineKind::address
              : c == '/'           ? LineKind::slash
                                   : LineKind::data;
    }

    // The scanner's rule.
    if (piece_dropped_) {
      // The rest of the piece gives nothing.
    } else if (c == 0) {
      piece_dropped_ = true;
      nul_column_ = column_;
      word_.has_nul = true;
      word_.pair = PairState::idle;
    } else if (is_hex_digit(c)) {
      word_.pair = word_.pair == PairState::idle        ? PairState::one_digit
                   : word_.pair == PairState::one_digit ? PairState::two_digits
                                                        : PairState::idle;
      word_.pending = static_cast<std::uint8_t>((word_.pending << 4) | nibble_of(c));
    } else {
      word_.pair = PairState::idle;
    }

    // The shape of the word.
    if (word_.length == 1 && word_.quote[0] == '0' && (c == 'x' || c == 'X')) {
      word_.run = 0;  // 0x or 0X: a prefix, not a digit and a letter
    } else if (is_hex_digit(c)) {
      ++word_.run;
    } else {
      if (word_.problem == Problem::none) {
        // Lower case in a pair says more than the length of the run it ends.
        if (word_.run == 0 || word_.run == 2 || (c >= 'a' && c <= 'f')) {
          word_.problem = Problem::byte;
          word_.problem_byte = c;
        } else {
          word_.problem = Problem::run;
          word_.problem_run = word_.run;
        }
      }
      word_.run = 0;
    }
    if (word_.length < quoted_bytes) word_.quote[static_cast<std::size_t>(word_.length)] = c;
    ++word_.length;
  }

  // Ends the word going on, if any, at a separator or at the end of the text.
  void end_word() {
    if (!word_.open) return;
    word_.open = false;
    if (kind_ == LineKind::slash) kind_ = LineKind::data;
    const bool gives = word_.pair == PairState::two_digits;
    if (gives) ++result_.bytes_from_words;
    if (word_.problem == Problem::none && word_.run != 2) {
      word_.problem = Problem::run;
      word_.problem_run = word_.run;
    }
    if (kind_ == LineKind::comment || kind_ == LineKind::address) {
      if (gives) {
        if (line_bytes_ == 0) {
          first_giving_word_ = word_.quoted();
          first_giving_column_ = word_.column;
        }
        if (line_bytes_ < listed_bytes)
          listed_[static_cast<std::size_t>(line_bytes_)] = word_.pending;
        ++line_bytes_;
      }
    } else {
      const bool clean = gives && word_.problem == Problem::none && !word_.cut && !word_.has_nul &&
                         !word_.began_dropped;
      if (!clean) report_word(gives);
    }
    release_note();
  }

  void report_word(bool gives) {
    std::string reason;
    if (word_.began_dropped) {
      reason = "the NUL at column " + std::to_string(word_.dropping_nul) +
               " drops the rest of the line read";
    } else if (word_.has_nul) {
      reason = "a NUL drops the rest of the line read";
    } else if (word_.cut) {
      reason = "it is cut after the " + ordinal(word_.cut_after) +
               " character of its line (lines are read in pieces of 99)";
    } else if (word_.problem == Problem::run) {
      reason = why_a_run(word_.problem_run);
    } else {
      reason = why_not_a_digit(word_.problem_byte);
    }
    const std::string gives_text =
        gives ? " gives only " + hex_byte(word_.pending) : std::string(" gives no byte");
    report(FindingKind::word, line_, word_.column, word_.quoted() + gives_text + ": " + reason);
  }

  void end_line() {
    if ((kind_ == LineKind::comment || kind_ == LineKind::address) && line_bytes_ > 0) {
      const bool address = kind_ == LineKind::address;
      std::string list;
      for (std::uint64_t i = 0; i < line_bytes_ && i < listed_bytes; ++i) {
        if (i > 0) list += ' ';
        list += hex_byte(listed_[static_cast<std::size_t>(i)]);
      }
      if (line_bytes_ > listed_bytes) list += " ...";
      report(address ? FindingKind::address_line : FindingKind::comment_line, line_, marker_column_,
             std::string(address ? "address" : "comment") + " line gives " +
                 count_of(line_bytes_, "byte", "bytes") + ", " + list + ", " +
                 (line_bytes_ > 1 ? "the first from " : "from ") + first_giving_word_ +
                 " at column " + std::to_string(first_giving_column_) + ": hextab has no " +
                 (address ? "addresses" : "comments"));
    }
    if (note_pending_) report_long_line();
    kind_ = LineKind::blank;
    line_bytes_ = 0;
  }

  // The note on a long line goes out once no finding at an earlier column of
  // the line can still come, so findings stay in the order of the text.
  void release_note() {
    if (!note_pending_) return;
    const bool waits = kind_ == LineKind::comment || kind_ == LineKind::address
                           ? marker_column_ < piece_capacity
                           : word_.open && word_.column < piece_capacity;
    if (!waits) report_long_line();
  }

  void report_long_line() {
    note_pending_ = false;
    report(FindingKind::long_line, line_, piece_capacity,
           "the line is longer than " + std::to_string(longest_whole_line) +
               " characters: hextab reads it in pieces of 99, and a pair cut by the end of a "
               "piece is dropped");
  }

  FindingSink& sink_;
  CheckResult& result_;
  AfterCtrlZ after_ctrl_z_ = AfterCtrlZ::no_ctrl_z;
  unsigned batch_growth_ = 0;  // chunks are classified 2^batch_growth_ at a time

  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // bytes of the line so far
  // The pieces the converter cuts the text into, followed as its scanner does.
  std::uint32_t piece_length_ = 0;
  std::uint64_t pieces_ = 0;
  bool piece_dropped_ = false;
  std::uint64_t nul_column_ = 0;
  bool limit_reached_ = false;
  std::uint64_t limit_line_ = 0;
  std::uint64_t limit_column_ = 0;

  LineKind kind_ = LineKind::blank;
  std::uint64_t marker_column_ = 0;
  std::uint64_t line_bytes_ = 0;  // that a comment or address line gives
  std::array<std::uint8_t, listed_bytes> listed_{};
  std::string first_giving_word_;
  std::uint64_t first_giving_column_ = 0;
  bool note_pending_ = false;

  Word word_;
};

// Counts the converted bytes and keeps none of them.
class ByteCounter final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t size) override { count += size; }
  void add(std::size_t size) override { count += size; }
  std::uint64_t count = 0;
};

// Whether more than separators come in the rest of the table: reads on
// past what the converter read, to the end at most.
bool text_follows(ByteSource& table) {
  std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
  for (;;) {
    const ByteSource::Result got = table.read(buffer.data(), buffer.size());
    if (got.error != 0 || got.count == 0) return false;  // what the converter never reads
    if (!only_separators({buffer.data(), got.count})) return true;
  }
}

}  // namespace

Severity severity_of(FindingKind kind) {
  return kind == FindingKind::no_final_line_feed || kind == FindingKind::long_line
             ? Severity::note
             : Severity::warning;
}

const char* name_of(FindingKind kind) {
  switch (kind) {
    case FindingKind::word:
      return "word";
    case FindingKind::comment_line:
      return "comment_line";
    case FindingKind::address_line:
      return "address_line";
    case FindingKind::after_ctrl_z:
      return "after_ctrl_z";
    case FindingKind::too_long:
      return "too_long";
    case FindingKind::no_final_line_feed:
      return "no_final_line_feed";
    case FindingKind::long_line:
      return "long_line";
  }
  return "unknown";
}

CheckResult check_table(ByteSource& table, FindingSink& findings, std::size_t block_size) {
  CheckResult result;
  ByteCounter counter;
  Explainer explainer(findings, result);
  const StreamResult read = convert_stream(table, counter, block_size, &explainer);
  if (read.read_error != 0) {
    result.read_error = read.read_error;
    return result;
  }
  if (read.too_long) {
    result.too_long = true;
    explainer.too_long();
    return result;
  }
  result.bytes = counter.count;
  // The reader stops at a Ctrl-Z: what follows it is read here.
  const Explainer::AfterCtrlZ after = explainer.what_followed_ctrl_z();
  explainer.finish(after == Explainer::AfterCtrlZ::text ||
                   (after == Explainer::AfterCtrlZ::separators && text_follows(table)));
  return result;
}

}  // namespace hextab
