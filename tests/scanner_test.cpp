// The conversion rule, on text that has already been read (line ends as LF).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline_check.hpp"
#include "reference_converter.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::as_bytes;
using testing::bytes_of;
using testing::hex;
using testing::literal;
using testing::scan_in_spans;
using testing::scan_paths;
using testing::Scanned;
using testing::ScanPath;

// Scans text in stretches of `stretch` characters, then ends it.
Scanned scan(std::string_view text, const ScanPath& path, std::size_t stretch = SIZE_MAX) {
  // The spans cover the text in order and the last may be shorter: 5 characters in stretches of 2
  // give 2, 2, 1. The default SIZE_MAX gives one span for the whole text, and an empty text gives
  // none. A stretch of 0 would never end the loop.
  std::vector<std::size_t> spans;
  for (std::size_t at = 0; at < text.size(); at += stretch)
    spans.push_back(std::min(stretch, text.size() - at));
  return scan_in_spans(as_bytes(text), path, spans);
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

struct RuleCase {
  const char* what;
  std::string text;
  std::vector<std::uint8_t> expected;
};

const std::vector<RuleCase>& rule_cases() {
  // Texts that hold a NUL are built with an explicit length, because a plain literal would stop at
  // the NUL. The long cases count to the cut at 99 characters: after 98 spaces, ABC puts A in the
  // first piece and BC in the second, which gives BC. After 97 spaces, AB fills the first piece
  // with no separator behind it, so the pair is lost unless the text ends there.
  static const std::vector<RuleCase> cases = {
      {"pairs", "AB CD\n", {0xAB, 0xCD}},
      {"edge values", "FF 00 7F\n", {0xFF, 0x00, 0x7F}},
      {"two spaces", "AB  CD\n", {0xAB, 0xCD}},
      {"CR then LF", "AB\r\n", {0xAB}},
      {"lone CR", "AB\rCD\r", {0xAB, 0xCD}},
      {"tab drops the pair", "AB\tCD\n", {0xCD}},
      {"lower case is no digit", "ab cd\n", {}},
      {"commas drop each pair", "AB,CD,\n", {}},
      {"0x prefixes", "0xAB 0X12\n", {0xAB, 0x12}},
      {"letter before digit", "G1 AB\n", {0xAB}},
      {"single digits", "A B\n", {}},
      {"run of three", "ABC DE\n", {0xDE}},
      {"run of four", "ABCD E\n", {}},
      {"run of five", "ABCDE 12\n", {0xDE, 0x12}},
      {"run of eight", "12345678 \n", {0x78}},
      {"run of six", "123456 \n", {}},
      {"GBK bytes drop the pair", "AB\xD6\xD0 CD\n", {0xCD}},
      {"NUL drops the rest of the piece", std::string("AB\0CD \n", 7), {}},
      {"NUL, then the next piece", std::string("AB\0CD \nEF\n", 10), {0xEF}},
      {"empty", "", {}},
      {"separators only", " \r\n \n", {}},
      {"no line feed at the end", "AB CD", {0xAB, 0xCD}},
      {"one digit at the end", "AB C", {0xAB}},
      {"three digits at the end", "AB CDE", {0xAB}},
      {"97 spaces, AB, space: the cut falls after AB", repeat(" ", 97) + "AB \n", {}},
      {"98 spaces, ABC: the second piece is BC", repeat(" ", 98) + "ABC\n", {0xBC}},
      {"a 99-character line then LF", repeat("AB ", 33) + "\n", bytes_of(repeat("\xAB", 33))},
      {"a NUL that begins the piece after a cut drops it",
       std::string(99, 'G') + std::string(1, '\0') + "AB " + std::string(40, ' ') + "\n",
       {}},
      {"NUL drops up to the cut, not the whole line",
       std::string(1, '\0') + repeat(" ", 97) + "AB CD\n",
       {0xCD}},
      {"a line of 99 characters ending in a pair", repeat(" ", 97) + "AB", {0xAB}},
      {"a pair cut mid-line is dropped", repeat(" ", 97) + "AB" + "CD \n", {0xCD}},
  };
  return cases;
}

TEST(HexScanner, FollowsTheRuleOnEveryPath) {
  for (const ScanPath& path : scan_paths()) {
    for (const RuleCase& c : rule_cases()) {
      EXPECT_EQ(hex(scan(c.text, path).bytes), hex(c.expected))
          << c.what << " on the " << path.name << " path: " << literal(c.text);
    }
  }
}

TEST(HexScanner, AgreesWithTheReferenceOnTheRuleCases) {
  // Running the same cases through the reference ties the expected bytes written by hand to the
  // model, so a mistake in either shows up here.
  for (const RuleCase& c : rule_cases()) {
    // As a file, a CR before a LF would be dropped on reading; the rule is the same.
    const reference::Conversion expected = reference::convert(as_bytes(c.text));
    for (const ScanPath& path : scan_paths()) {
      EXPECT_EQ(hex(scan(c.text, path).bytes), hex(expected.bytes))
          << c.what << " on the " << path.name << " path: " << literal(c.text);
    }
  }
}

// Long, varied text, so that the vector paths meet every kind of chunk.
std::string mixed_text() {
  // FF and the blank shape have no line feed, so they run into whatever follows them. The shape
  // that begins with a NUL needs its length of 7 to keep the text after the NUL.
  const std::string shapes[] = {
      "0A 1B 2C 3D 4E 5F 60 71 82 93 A4 B5 C6 D7 E8 F9\n",
      "ABCDE 12345678 \n",
      "00 11\t22 ,33 x44 G5 AB\r\n",
      "FF",
      std::string("\0AB CD\n", 7),
      "  \r ",
      "C0 FF EE 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 44 55 66 77 88 99 AA "
      "BB CC DD EE\n",
  };
  std::string text;
  // Each round starts one shape later, then adds 0 to 6 nines and 0 to 100 spaces. The added
  // lengths move the shapes against both the chunk boundaries and the 99-character cut; a change
  // here changes which alignments the tests below meet.
  for (std::size_t round = 0; round < 40; ++round) {
    for (std::size_t k = 0; k < std::size(shapes); ++k)
      text += shapes[(k + round) % std::size(shapes)];
    text += repeat("9", round % 7);
    text += repeat(" ", round * 3 % 101);
  }
  return text;
}

TEST(HexScanner, TextSplitAnywhereScansTheSame) {
  const std::string text = mixed_text();
  const reference::Conversion expected = reference::convert(as_bytes(text));
  for (const ScanPath& path : scan_paths()) {
    // The sizes lie on both sides of one and two 64-character chunks, with single characters at
    // one end. 100000 is longer than the text, so it scans it in one span.
    for (const std::size_t stretch : {1u, 2u, 3u, 63u, 64u, 65u, 66u, 67u, 130u, 1000u, 100000u}) {
      const Scanned got = scan(text, path, stretch);
      EXPECT_EQ(hex(got.bytes), hex(expected.bytes)) << path.name << " in stretches of " << stretch;
      // The reference also counts the read that meets the end, while the scanner counts completed
      // pieces, hence the one added.
      EXPECT_EQ(got.state.pieces_completed + 1, static_cast<std::uint64_t>(expected.line_reads))
          << path.name << " in stretches of " << stretch;
    }
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The order of the names matters as well as their presence: the check below takes the first path
// to be sse2.
TEST(HexScanner, BuildsBothVectorPathsOnX86) {
  std::vector<std::string> names;
  for (const detail::ChunkPath& path : detail::chunk_paths()) names.push_back(path.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sse2", "avx2"}));
#if defined(__x86_64__)
  EXPECT_TRUE(detail::chunk_paths().front().runs_here) << "every x86-64 processor has SSE2";
#endif
}
#endif

#if defined(__i386__) && defined(__GNUC__)
// Calls `chunks` with the stack 4 bytes off the 16-byte alignment that GCC
// keeps, as Windows and code from other compilers may call on 32-bit x86:
// the vector paths must not assume it.
extern "C" __attribute__((naked)) std::size_t call_with_stack_off_by_4(
    detail::ChunkScanner /*chunks*/, const std::uint8_t* /*text*/, std::size_t /*size*/,
    ScanState* /*state*/, std::uint8_t* /*out*/) {
  // The function is naked, so it sets up its own frame and finds its arguments from 8(%ebp) on:
  // chunks, then text, size, state and out. The last four are pushed again in reverse order, as
  // the C calling convention wants. From an aligned stack, 4 bytes of padding and 16 of arguments
  // leave the stack pointer 20 below the boundary at the call, where GCC expects a multiple of 16.
  // leave drops the padding and the arguments together, and the result stays in eax for the
  // caller.
  asm("push %ebp\n\t"
      "mov %esp, %ebp\n\t"
      "and $-16, %esp\n\t"
      "sub $4, %esp\n\t"  // four arguments and the return address leave it 8 past
      "push 24(%ebp)\n\t"
      "push 20(%ebp)\n\t"
      "push 16(%ebp)\n\t"
      "push 12(%ebp)\n\t"
      "call *8(%ebp)\n\t"
      "leave\n\t"
      "ret");
}

TEST(HexScanner, VectorPathsRunOnAStackOffItsAlignment) {
  // 3840 characters, of which 3776 are scanned below: 59 whole chunks of 64. Starting two
  // characters in, the scan ends at offset 3778, still inside the text.
  const std::string text = mixed_text().substr(0, 64 * 60);
  for (const detail::ChunkPath& path : detail::chunk_paths()) {
    // A path can be built in and yet use instructions this processor lacks; calling it would end
    // the test program.
    if (!path.runs_here) continue;
    ScanState aligned_state;
    ScanState off_state;
    // Both buffers are sized for the largest output and later cut to the counts returned, so that
    // only bytes really written are compared.
    std::vector<std::uint8_t> aligned_out(scan_capacity(text.size()));
    std::vector<std::uint8_t> off_out(scan_capacity(text.size()));
    // The chunk loop reads the two characters before the text: start after two.
    const auto* start = as_bytes(text).data() + 2;
    const std::size_t size = text.size() - 64;
    const std::size_t aligned_count = path.scan(start, size, aligned_state, aligned_out.data());
    const std::size_t off_count =
        call_with_stack_off_by_4(path.scan, start, size, &off_state, off_out.data());
    aligned_out.resize(aligned_count);
    off_out.resize(off_count);
    // Without this, two scans that both gave nothing would pass as equal.
    EXPECT_GT(aligned_count, 0u) << path.name;
    EXPECT_EQ(hex(off_out), hex(aligned_out)) << path.name;
    EXPECT_EQ(off_state.pieces_completed, aligned_state.pieces_completed) << path.name;
  }
}
#endif

TEST(HexScanner, CountsPiecesAsLineReads) {
  struct PieceCase {
    const char* what;
    std::string text;
    std::uint64_t pieces;
  };
  // A piece is complete at its line feed or at its 99th character, whichever comes first. So AB
  // alone completes none, 99 characters with nothing after them complete one, and a line feed
  // after those 99 makes a piece of its own.
  const PieceCase cases[] = {
      {"empty", "", 0},
      {"one line", "AB\n", 1},
      {"no line feed at the end", "AB", 0},
      {"150 characters and LF: 99, then 51", repeat("A", 150) + "\n", 2},
      {"98 characters and LF: one piece", repeat("A", 98) + "\n", 1},
      {"99 characters and LF: the LF alone is a second piece", repeat("A", 99) + "\n", 2},
      {"99 characters, nothing after: full, not ended", repeat("A", 99), 1},
      {"198 characters: two full pieces", repeat("B", 198), 2},
  };
  for (const ScanPath& path : scan_paths()) {
    for (const PieceCase& c : cases) {
      // Spread over several chunks so the vector paths take part.
      const std::string text = repeat("00 11 22 33\n", 10) + c.text;
      EXPECT_EQ(scan(text, path).state.pieces_completed, 10 + c.pieces)
          << c.what << " on the " << path.name << " path";
    }
  }
}

}  // namespace
}  // namespace hextab
