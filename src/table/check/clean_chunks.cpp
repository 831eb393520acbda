#include "table/check/clean_chunks.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "table/check/chunk_classes.hpp"
#include "table/read/scanner/scanner_internal.hpp"
#include "table/table_text.hpp"

namespace hextab::check {

void classify_bytewise(const std::uint8_t* text, std::size_t count, ChunkMasks* masks) {
  for (std::size_t chunk = 0; chunk < count; ++chunk, text += 64) {
    ChunkMasks chunk_masks;
    for (unsigned i = 0; i < 64; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (is_hex_digit(text[i])) chunk_masks.digit |= bit;
      if (is_separator(text[i])) chunk_masks.separator |= bit;
      if (text[i] == '\n') chunk_masks.line_feed |= bit;
    }
    masks[chunk] = chunk_masks;
  }
}

std::vector<ClassifierPath> classifier_paths() {
#if HEXTAB_VECTOR_PATHS
  return {{"bytewise", classify_bytewise, true},
          {"sse2", classify_sse2, __builtin_cpu_supports("sse2") != 0},
          {"avx2", classify_avx2, __builtin_cpu_supports("avx2") != 0}};
#else
  return {{"bytewise", classify_bytewise, true}};
#endif
}

ChunkClassifier best_classifier() {
#if HEXTAB_VECTOR_PATHS
  if (__builtin_cpu_supports("avx2")) return classify_avx2;
  if (__builtin_cpu_supports("sse2")) return classify_sse2;
#endif
  return classify_bytewise;
}

namespace {

// Takes one chunk when it is clean; returns false, changing nothing, for any
// other chunk.
[[gnu::always_inline]] inline bool take_clean_chunk(const ChunkMasks& masks, CleanRun& run) {
  constexpr std::uint64_t last_bit = std::uint64_t{1} << 63;
  const std::uint64_t digits = masks.digit;
  const std::uint64_t line_feeds = masks.line_feed;
  const std::uint64_t open = run.trailing_digits;
  // A CR that is not part of CR LF reads as a space, as it does byte by byte.
  if ((digits | masks.separator) != ~std::uint64_t{0}) return false;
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
  run.trailing_digits = (digits & last_bit) == 0 ? 0 : (digits >> 62) & 1 ? 2 : 1;
  return true;
}

// The one body of both takers below, inlined into each.
[[gnu::always_inline]] inline std::size_t take_clean_masks(const ChunkMasks* masks,
                                                           std::size_t count, CleanRun& run) {
  CleanRun local = run;  // a copy the masks cannot alias, so that it stays in registers
  std::size_t taken = 0;
  while (taken < count && take_clean_chunk(masks[taken], local)) ++taken;
  run = local;
  return taken;
}

std::size_t take_clean_masks_portable(const ChunkMasks* masks, std::size_t count, CleanRun& run) {
  return take_clean_masks(masks, count, run);
}

#if HEXTAB_VECTOR_PATHS
// The x86-64 baseline has no popcnt instruction, and the library call in its
// place costs more than the rest of the chunk: processors that have it get
// this copy.
__attribute__((target("popcnt"))) std::size_t take_clean_masks_popcnt(const ChunkMasks* masks,
                                                                      std::size_t count,
                                                                      CleanRun& run) {
  return take_clean_masks(masks, count, run);
}

#endif

}  // namespace

std::vector<MaskTakerPath> mask_taker_paths() {
#if HEXTAB_VECTOR_PATHS
  return {{"portable", take_clean_masks_portable, true},
          {"popcnt", take_clean_masks_popcnt, __builtin_cpu_supports("popcnt") != 0}};
#else
  return {{"portable", take_clean_masks_portable, true}};
#endif
}

namespace {

CleanMaskTaker best_clean_mask_taker() {
  CleanMaskTaker best = take_clean_masks_portable;
  for (const MaskTakerPath& path : mask_taker_paths()) {
    if (path.runs_here) best = path.take;
  }
  return best;
}

}  // namespace

CleanChunkTaker::CleanChunkTaker() {
  // Asked once: the processor does not change while the program runs.
  static const ChunkClassifier classify = best_classifier();
  static const CleanMaskTaker take_from_batch = best_clean_mask_taker();
  classify_ = classify;
  take_from_batch_ = take_from_batch;
}

std::size_t CleanChunkTaker::take(const std::uint8_t* chunks, std::size_t count, CleanRun& run) {
  std::array<ChunkMasks, std::size_t{1} << largest_batch_doublings> batch;
  std::size_t taken = 0;
  while (taken < count) {
    const std::size_t size = std::min(count - taken, std::size_t{1} << batch_doublings_);
    classify_(chunks + 64 * taken, size, batch.data());
    const std::size_t clean = take_from_batch_(batch.data(), size, run);
    taken += clean;
    if (clean < size) {
      batch_doublings_ = 0;
      break;
    }
    if (batch_doublings_ < largest_batch_doublings) ++batch_doublings_;
  }
  return taken;
}

}  // namespace hextab::check
