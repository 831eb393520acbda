// The globs of hextab.toml: a table of patterns and paths, and the
// patterns that are no globs.
#include <gtest/gtest.h>

#include <string>

#include "programs/config/glob.hpp"

namespace hextab::config {
namespace {

struct GlobCase {
  const char* pattern;
  const char* path;
  bool matches;
};

constexpr GlobCase glob_cases[] = {
    // A name alone, in any folder.
    {"boot.hex", "boot.hex", true},
    {"boot.hex", "spd/boot.hex", true},
    {"boot.hex", "spd/boot.hex.orig", false},
    {"boot.hex", "xboot.hex", false},
    // '*' within one part.
    {"*.hex", "a.hex", true},
    {"*.hex", "deep/er/a.hex", true},
    {"*.hex", ".hex", true},
    {"*.hex", "a.hexx", false},
    {"spd/*.hex", "spd/a.hex", true},
    {"spd/*.hex", "spd/sub/a.hex", false},
    {"spd/*.hex", "other/spd/a.hex", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "axxbyyc", true},
    {"a*b*c", "axxbyy", false},
    {"a*b", "a/b", false},
    {"*", "a", true},
    // '**' as a whole part: any number of parts, none too.
    {"**/*.hex", "a.hex", true},
    {"**/*.hex", "a/b/c.hex", true},
    {"spd/**/*.hex", "spd/a.hex", true},
    {"spd/**/*.hex", "spd/x/y/a.hex", true},
    {"spd/**/*.hex", "boot/a.hex", false},
    {"a/**/b/**/c", "a/x/b/y/z/c", true},
    {"a/**/b/**/c", "a/b/c", true},
    {"a/**/b/**/c", "a/x/c", false},
    {"a**b", "axxb", true},  // within a part, as '*'
    {"a**b", "ax/xb", false},
    // '?' and sets.
    {"t?.hex", "t1.hex", true},
    {"t?.hex", "t12.hex", false},
    {"t?.hex", "t/.hex", false},
    {"t[0-9].hex", "t7.hex", true},
    {"t[0-9].hex", "tA.hex", false},
    {"t[!0-9].hex", "tA.hex", true},
    {"t[^0-9].hex", "t7.hex", false},
    {"t[]x].hex", "t].hex", true},
    {"t[]x].hex", "tx.hex", true},
    {"t[a-cx-z].hex", "ty.hex", true},
    {"t[a-cx-z].hex", "td.hex", false},
    {"t[a-].hex", "t-.hex", true},
    {"t[\\]].hex", "t].hex", true},
    // '\' takes the next character as it is.
    {"\\*.hex", "*.hex", true},
    {"\\*.hex", "a.hex", false},
    {"t\\?", "t?", true},
    {"t\\?", "tx", false},
    // Anchored: a '/' before its end, or a '/' first.
    {"/boot.hex", "boot.hex", true},
    {"/boot.hex", "spd/boot.hex", false},
    // A folder matches all under it; a '/' at the end, folders only.
    {"vendor", "vendor/x/t.hex", true},
    {"vendor/", "vendor/t.hex", true},
    {"vendor/", "vendor", false},
    {"spd/**", "spd/x/t.hex", true},
    {"spd", "spdx/t.hex", false},
    {"images/*", "images/a/b.hex", true},
    // Parts are parted by one '/' however many are written.
    {"spd//*.hex", "spd/a.hex", true},
    // Bytes above 0x7F compare as bytes.
    {"\xC3\xA9*.hex", "\xC3\xA9t\xC3\xA9.hex", true},
    {"[\x80-\xFF]*", "\xC3\xA9", true},
    {"[\x80-\xFF]*", "e", false},
};

TEST(Glob, MatchesAsTheTableSays) {
  for (const GlobCase& c : glob_cases) {
    std::string why;
    const std::optional<Glob> glob = Glob::parse(c.pattern, why);
    ASSERT_TRUE(glob) << c.pattern << ": " << why;
    EXPECT_EQ(glob->matches(c.path), c.matches)
        << "'" << c.pattern << "' against '" << c.path << "'";
  }
}

TEST(Glob, RefusesWhatIsNoGlob) {
  const struct {
    const char* pattern;
    const char* why;
  } faults[] = {
      {"", "it names no file"},
      {"/", "it names no file"},
      {"t[0-9.hex", "a '[' is not closed by a ']'"},
      {"t[].hex", "a '[' is not closed by a ']'"},
      {"a/[b/c]", "a '[' is not closed by a ']'"},
      {"t.hex\\", "a '\\' ends it, with nothing to escape"},
  };
  for (const auto& fault : faults) {
    std::string why;
    EXPECT_FALSE(Glob::parse(fault.pattern, why)) << fault.pattern;
    EXPECT_EQ(why, fault.why) << fault.pattern;
  }
}

// A path itself, as a walk judges each name: the folders it lies in do not
// count, and a glob that ends in '/' names only a folder.
TEST(Glob, MatchesAPathItself) {
  const struct {
    const char* pattern;
    const char* path;
    bool folder;
    bool matches;
  } cases[] = {
      {"vendor", "vendor", true, true},
      {"vendor", "vendor", false, true},
      {"vendor", "vendor/t.hex", false, false},
      {"vendor/", "vendor", true, true},
      {"vendor/", "vendor", false, false},
      {"vendor/", "a/vendor", true, true},
      {"/vendor/", "a/vendor", true, false},
      {"spd/*.hex", "spd/a.hex", false, true},
      {"spd/*.hex", "spd/a.hex/b", false, false},
      {"**/old", "a/b/old", true, true},
      {"a/**/b", "a/b", true, true},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<Glob> glob = Glob::parse(c.pattern, why);
    ASSERT_TRUE(glob) << c.pattern << ": " << why;
    EXPECT_EQ(glob->matches_itself(c.path, c.folder), c.matches)
        << "'" << c.pattern << "' against '" << c.path << "'" << (c.folder ? " (a folder)" : "");
  }
}

// Backing up to the last star only is enough, and finishes where each
// star backing up to every earlier one would take 2^n steps.
TEST(Glob, ManyStarsOnLongPaths) {
  std::string why;
  const std::optional<Glob> parts = Glob::parse("**/**/**/**/**/**/**/**/**/**/**/**/z", why);
  const std::optional<Glob> stars = Glob::parse("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", why);
  ASSERT_TRUE(parts && stars);
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "a/";
  EXPECT_FALSE(parts->matches(deep + "y"));
  EXPECT_TRUE(parts->matches(deep + "z"));
  EXPECT_FALSE(stars->matches(std::string(400, 'a')));
  EXPECT_TRUE(stars->matches(std::string(400, 'a') + "b"));
}

}  // namespace
}  // namespace hextab::config
