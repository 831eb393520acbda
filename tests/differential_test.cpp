// The tool against the reference model on generated tables of many shapes:
// each one fed to convert_stream whole, in small blocks and in reads of
// random lengths, and its text scanned in spans split at random points.
// Every input comes from a seed, and a failure prints the shape, the seed and
// the input as a C string literal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_agreement.hpp"
#include "failure_agreement.hpp"
#include "fix_agreement.hpp"
#include "pipeline_check.hpp"

namespace hextab {
namespace {

using testing::CheckPlan;
using testing::Feed;
using testing::literal;
using testing::Random;

constexpr char hex_digits[] = "0123456789ABCDEF";

char digit(Random& random) {
  return hex_digits[random.below(16)];
}

std::string pair(Random& random) {
  return {digit(random), digit(random)};
}

// Pairs, mostly one space apart, now and then two or none.
std::string pairs(Random& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += pair(random);
    if (i + 1 < count || random.one_in(3)) text += random.one_in(8) ? "  " : " ";
  }
  return text;
}

std::string line_end(bool crlf) {
  return crlf ? "\r\n" : "\n";
}

// Lines of up to 32 pairs; the last line may lack its line end.
std::string table(Random& random, bool crlf, std::size_t max_lines = 40) {
  std::string text;
  const std::size_t lines = 1 + random.below(max_lines);
  for (std::size_t i = 0; i < lines; ++i) {
    text += pairs(random, random.below(33));
    if (i + 1 < lines || !random.one_in(3)) text += line_end(crlf);
  }
  return text;
}

std::string lf_tables(Random& random) {
  return table(random, false);
}
std::string crlf_tables(Random& random) {
  return table(random, true);
}

// Lines of 96 to 102 characters with their line end, so that the cut after
// 99 characters falls just before, inside or after a pair or the line end.
std::string lines_near_the_cut(Random& random) {
  std::string text;
  const std::size_t lines = 1 + random.below(12);
  for (std::size_t i = 0; i < lines; ++i) {
    const bool crlf = random.one_in(2);
    const std::size_t length = 96 + random.below(7) - (crlf ? 2 : 1);
    std::string line(random.below(6), ' ');
    while (line.size() < length) line += pair(random) + " ";
    line.resize(length);
    text += line;
    if (i + 1 < lines || !random.one_in(3)) text += line_end(crlf);
  }
  return text;
}

// Lines of 100 to 600 characters: several pieces each.
std::string long_lines(Random& random) {
  std::string text;
  const std::size_t lines = 1 + random.below(6);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line(random.below(3), ' ');
    const std::size_t length = 100 + random.below(500);
    while (line.size() < length) {
      line += pair(random);
      if (!random.one_in(10)) line += ' ';
    }
    line.resize(length);
    text += line;
    if (i + 1 < lines || !random.one_in(3)) text += line_end(random.one_in(2));
  }
  return text;
}

// Runs of 1 to 9 digits between separators and other characters.
std::string digit_runs(Random& random) {
  static const char* const after[] = {" ", " ", "\n", "\r\n", "\r", "\t", ",", "  ", "G", "x"};
  std::string text;
  const std::size_t runs = 1 + random.below(400);
  for (std::size_t i = 0; i < runs; ++i) {
    const std::size_t length = 1 + random.below(9);
    for (std::size_t k = 0; k < length; ++k) text += digit(random);
    text += after[random.below(std::size(after))];
  }
  return text;
}

// A table, or lines near or past the cut, with `count` bytes that `pick`
// gives put in at random places.
template <class Pick>
std::string table_with(Random& random, std::size_t count, Pick pick) {
  std::string text;
  switch (random.below(3)) {
    case 0:
      text = table(random, random.one_in(2));
      break;
    case 1:
      text = lines_near_the_cut(random);
      break;
    default:
      text = long_lines(random);
      break;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // One draw per statement: the order of a call's arguments is the
    // compiler's choice, and a seed must give the same input everywhere.
    const auto at = static_cast<std::ptrdiff_t>(random.below(text.size() + 1));
    const auto c = static_cast<char>(pick(random));
    text.insert(text.begin() + at, c);
  }
  return text;
}

std::string nuls(Random& random) {
  return table_with(random, 1 + random.below(12), [](Random&) { return 0; });
}

// Long lines with NULs a few characters either side of a cut (after 99,
// 198, ... characters of the line), so that a NUL ends or begins a piece.
std::string nuls_near_cuts(Random& random) {
  std::string text;
  const std::size_t lines = 1 + random.below(4);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line(random.below(3), ' ');
    const std::size_t length = 100 + random.below(500);
    while (line.size() < length) line += pair(random) + " ";
    line.resize(length);
    for (std::size_t n = 1 + random.below(3); n > 0; --n) {
      const std::size_t cut = 99 * (1 + random.below(length / 99));
      const std::size_t at = cut - 2 + random.below(5);
      if (at < line.size()) line[at] = '\0';
    }
    text += line;
    if (i + 1 < lines || !random.one_in(3)) text += line_end(random.one_in(2));
  }
  return text;
}

// Mostly lone; some land before a LF or another CR.
std::string lone_crs(Random& random) {
  return table_with(random, 1 + random.below(30), [](Random&) { return '\r'; });
}

std::string ctrl_z(Random& random) {
  return table_with(random, 1 + random.below(3), [](Random&) { return 0x1A; });
}

std::string high_bytes(Random& random) {
  return table_with(random, 1 + random.below(40),
                    [](Random& r) { return static_cast<int>(0x80 + r.below(128)); });
}

// Ctrl-Z ends the text: keep most inputs long past their first bytes.
void keep_ctrl_z_rare(Random& random, std::string& text) {
  if (random.one_in(4)) return;
  for (char& c : text) {
    if (c == '\x1A') c = ' ';
  }
}

std::string random_bytes(Random& random) {
  std::string text(random.below(3000), '\0');
  for (char& c : text) c = static_cast<char>(random.below(256));
  keep_ctrl_z_rare(random, text);
  return text;
}

// The characters that matter, and a few that do not, in any order; the
// separators and digits come more often.
std::string mixes(Random& random) {
  static const char alphabet[] = "0123456789ABCDEF0A9F    \n\n\r\r\r\t,GafxZ\x1A\x80\xFF\xD6";
  constexpr std::size_t letters = sizeof alphabet - 1;
  std::string text(random.below(3000), '\0');
  for (char& c : text) c = random.one_in(60) ? '\0' : alphabet[random.below(letters)];
  keep_ctrl_z_rare(random, text);
  return text;
}

CheckPlan plan_for(Random& random) {
  CheckPlan plan;
  plan.feeds.push_back(Feed{});
  for (const std::size_t block : {1u, 2u, 3u, 7u, 64u, 65u, 4096u})
    plan.feeds.push_back({block, 0, 0});
  plan.feeds.push_back({4096, 1 + random.below(3), random.next()});
  plan.feeds.push_back({4096, 2 + random.below(200), random.next()});
  plan.feeds.push_back({1 + random.below(100), 1 + random.below(8), random.next()});
  plan.split_seed = random.next();
  plan.split_rounds = 3;
  return plan;
}

void expect_agreement(std::string_view file, const std::string& context, Random& random,
                      bool every_split_in_two = false) {
  CheckPlan plan = plan_for(random);
  plan.every_split_in_two = every_split_in_two;
  const std::string difference = testing::first_difference(testing::as_bytes(file), plan);
  if (!difference.empty()) {
    ADD_FAILURE() << context << "\n"
                  << difference << "\ninput (" << file.size() << " bytes): " << literal(file);
  }
  // The checker on the same input, fed the same ways.
  const std::string check_difference =
      testing::first_check_difference(testing::as_bytes(file), plan.feeds);
  if (!check_difference.empty()) {
    ADD_FAILURE() << context << "\n"
                  << check_difference << "\ninput (" << file.size() << " bytes): " << literal(file);
  }
  // The fixer on the same input, fed the same ways.
  const std::string fix_difference =
      testing::first_fix_difference(testing::as_bytes(file), plan.feeds);
  if (!fix_difference.empty()) {
    ADD_FAILURE() << context << "\n"
                  << fix_difference << "\ninput (" << file.size() << " bytes): " << literal(file);
  }
  // A read that fails on the way, and sinks that throw, on either thread.
  for (const bool threaded : {false, true}) {
    const std::string failure_difference =
        testing::first_failure_difference(testing::as_bytes(file), random, threaded);
    if (!failure_difference.empty()) {
      ADD_FAILURE() << context << "\n"
                    << failure_difference << "\ninput (" << file.size()
                    << " bytes): " << literal(file);
    }
  }
}

struct Shape {
  const char* name;
  std::string (*generate)(Random&);
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.name;
}

class GeneratedTables : public ::testing::TestWithParam<Shape> {};

TEST_P(GeneratedTables, AgreeWithTheReferenceHoweverFed) {
  const Shape& shape = GetParam();
  constexpr std::uint64_t inputs = 40;
  for (std::uint64_t seed = 1; seed <= inputs; ++seed) {
    Random random(seed * 1000 + 17);
    const std::string file = shape.generate(random);
    expect_agreement(file, std::string("shape ") + shape.name + ", seed " + std::to_string(seed),
                     random);
    if (HasFailure()) return;  // one input at a time is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratedTables,
    ::testing::Values(Shape{"lf_tables", lf_tables}, Shape{"crlf_tables", crlf_tables},
                      Shape{"lines_near_the_cut", lines_near_the_cut},
                      Shape{"long_lines", long_lines}, Shape{"digit_runs", digit_runs},
                      Shape{"nuls", nuls}, Shape{"nuls_near_cuts", nuls_near_cuts},
                      Shape{"lone_crs", lone_crs}, Shape{"ctrl_z", ctrl_z},
                      Shape{"high_bytes", high_bytes}, Shape{"random_bytes", random_bytes},
                      Shape{"mixes", mixes}),
    [](const ::testing::TestParamInfo<Shape>& shape_info) {
      return std::string(shape_info.param.name);
    });

std::string spaces(std::size_t count) {
  return std::string(count, ' ');
}

// Lines of pairs, some in lower case, some with two spaces, some too long
// to be read whole, a few with other words, ending in `line_end`: past the
// 4096 bytes that tell whether the start looks binary, before which every
// finding waits.
std::string pairs_in_either_case(const std::string& line_end) {
  std::string text;
  for (int line = 0; line < 200; ++line) {
    const int pairs = line % 7 == 3 ? 40 : 1 + (line * 5) % 32;
    for (int pair = 0; pair < pairs; ++pair) {
      const int value = (line * 31 + pair * 7) % 256;
      text +=
          "0123456789ABCDEFabcdef"[(value >> 4) + ((line + pair) % 3 == 0 && value >= 160 ? 6 : 0)];
      text += "0123456789ABCDEFabcdef"[(value & 15) +
                                       ((line + pair) % 4 == 1 && (value & 15) >= 10 ? 6 : 0)];
      text += pair + 1 == pairs ? "" : line % 5 == 2 ? "  " : " ";
    }
    if (line % 11 == 6) text += " ab\tcd";
    text += line_end;
  }
  return text;
}

// Inputs worth keeping by name: edges of the 99-character cut and of the
// text rules.
TEST(NamedTables, AgreeWithTheReferenceHoweverFed) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"empty", ""},
      {"Ctrl-Z alone", "\x1A"},
      {"CR LF alone", "\r\n"},
      {"a pair ending at the cut, then CR LF", spaces(97) + "AB\r\nCD\r\n"},
      {"a pair ending at the cut, then the end", spaces(97) + "AB"},
      {"a pair ending at the cut, then Ctrl-Z", spaces(97) + "AB\x1A"
                                                             "CD\n"},
      {"CR as the 99th character, LF the 100th", spaces(96) + "AB\r\nCD\n"},
      {"a lone CR as the 99th character", spaces(96) + "AB\rCD\n"},
      {"NUL as the 99th character", spaces(96) + "AB" + std::string(1, '\0') + "CD \n"},
      {"NUL, then past the cut", std::string(1, '\0') + spaces(150) + "AB\n"},
      {"a run of three across the cut", spaces(97) + "ABC \n"},
      {"200 CRs", std::string(200, '\r')},
      {"CR CR LF runs", "AB\r\r\nCD\r\r\r\n"},
      {"a full piece, then only a LF", std::string(99, 'A') + "\n"},
      {"198 digits, no line end", std::string(198, '9')},
      // Found by the fuzz target: a NUL that begins the piece after a cut
      // inside a vector chunk must drop the rest of that piece past the chunk.
      {"NUL first after the cut, the piece going on past the chunk",
       spaces(99) + std::string(1, '\0') + spaces(30) + "AB CD\n12 "},
      {"NUL first after the cut, split before the chunk", spaces(99) + std::string(1, '\0') + "AB"},
      // UTF-16 is told from the bytes as stored: these are not, and these are.
      {"CR LF, a NUL and a byte", std::string("\r\n\0\x0E", 4)},
      {"CR LF, a NUL and a letter", std::string("\r\n\0A", 4)},
      {"a NUL, CR LF, a NUL and a letter", std::string("\0\r\n\0A", 5)},
      {"UTF-16 LE of a Ctrl-Z line", std::string("\x1A\0\r\0\n\0A\0B\0\n\0", 12)},
      {"UTF-16 BE with a Ctrl-Z second", std::string("\0A\0\x1A\0\r\0\n\0B\0C\0\n", 14)},
      {"UTF-16 LE of ASCII with CR LF", std::string("A\0B\0\r\0\n\0C\0D\0\r\0\n\0", 16)},
  };
  for (const Case& c : cases) {
    Random random(testing::seed_of(testing::as_bytes(c.file)));
    expect_agreement(c.file, c.what, random, true);
  }
}

// Lines of pairs in either case, which a check for a report past its cap
// only counts (every split in two would take seconds on tables this long).
TEST(NamedTables, LinesOfPairsInEitherCaseAgree) {
  for (const char* line_end : {"\n", "\r\n"}) {
    const std::string file = pairs_in_either_case(line_end);
    Random random(testing::seed_of(testing::as_bytes(file)));
    expect_agreement(
        file, std::string("lines of pairs in either case, ending ") + literal(line_end), random);
  }
}

}  // namespace
}  // namespace hextab
