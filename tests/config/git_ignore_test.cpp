// The lines of a .gitignore as git reads them: which rule decides, what a
// "!" takes back, what anchors a line and what names folders only, and the
// lines that are no rule at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programs/config/git_ignore.hpp"

namespace hextab::config {
namespace {

struct IgnoreCase {
  const char* text;  // the file
  const char* path;  // from its folder
  bool folder;
  std::optional<bool> ignored;  // nothing: no line names it
};

const IgnoreCase ignore_cases[] = {
    // A name alone, in any folder; the last line that matches decides.
    {"*.bin\n", "a.bin", false, true},
    {"*.bin\n", "deep/a.bin", false, true},
    {"*.bin\n", "a.hex", false, std::nullopt},
    {"*.bin\n!keep.bin\n", "keep.bin", false, false},
    {"*.bin\n!keep.bin\n", "x/keep.bin", false, false},
    {"!keep.bin\n*.bin\n", "keep.bin", false, true},
    // Anchored by a '/' first or inside: from the file's folder only.
    {"/top.hex\n", "top.hex", false, true},
    {"/top.hex\n", "sub/top.hex", false, std::nullopt},
    {"spd/old.hex\n", "spd/old.hex", false, true},
    {"spd/old.hex\n", "x/spd/old.hex", false, std::nullopt},
    // A '/' at the end: folders only.
    {"build/\n", "build", true, true},
    {"build/\n", "build", false, std::nullopt},
    {"build/\n", "src/build", true, true},
    // The folders a path lies in are the walk's to judge, not the line's.
    {"build/\n", "build/t.hex", false, std::nullopt},
    // "**": any number of folders; "dir/**", what is inside but not dir.
    {"**/gen/*.hex\n", "gen/a.hex", false, true},
    {"**/gen/*.hex\n", "a/b/gen/a.hex", false, true},
    {"a/**/z.hex\n", "a/z.hex", false, true},
    {"a/**/z.hex\n", "a/b/c/z.hex", false, true},
    {"out/**\n", "out", true, std::nullopt},
    {"out/**\n", "out/x", true, true},
    {"out/**\n", "out/t.hex", false, true},
    {"out/**\n", "out/x/t.hex", false, true},
    {"out/**\n", "out/x/out", true, true},
    {"out/**\n!out/x/\n", "out/x", true, false},
    // Comments, blank lines, escapes and the spaces at a line's end.
    {"# a.hex\n\n", "# a.hex", false, std::nullopt},
    {"\\#a.hex\n", "#a.hex", false, true},
    {"\\!a.hex\n", "!a.hex", false, true},
    {"a.hex   \n", "a.hex", false, true},
    {"a.hex\\ \n", "a.hex ", false, true},
    {"a.hex\\ \n", "a.hex", false, std::nullopt},
    {"a.hex\r\n", "a.hex", false, true},
    // A line that is no glob is passed over; the others still count.
    {"t[0-9.hex\n*.bin\n", "a.bin", false, true},
    {"!\n/\n", "a.hex", false, std::nullopt},
    // The last line needs no line end.
    {"*.bin\n!a.bin", "a.bin", false, false},
};

TEST(IgnoreRules, DecideAsGitDoes) {
  for (const IgnoreCase& c : ignore_cases) {
    const IgnoreRules rules = IgnoreRules::parse(c.text);
    EXPECT_EQ(rules.verdict(c.path, c.folder), c.ignored)
        << "'" << c.path << "'" << (c.folder ? " (a folder)" : "") << " under:\n"
        << c.text;
  }
}

TEST(IgnoreRules, NoRuleInCommentsAndBlankLines) {
  EXPECT_TRUE(IgnoreRules::parse("# only a comment\n\n   \n").empty());
  EXPECT_FALSE(IgnoreRules::parse("# a comment\n*.o\n").empty());
}

}  // namespace
}  // namespace hextab::config
