// Names between UTF-16 and UTF-8: every UTF-16 name survives the round
// trip, and bytes that no UTF-16 name gives read as U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "system/utf16.hpp"
#include "test_support.hpp"

namespace hextab {
namespace {

using testing::literal;

// A lone surrogate is written as its own three-byte sequence, which strict UTF-8 forbids;
// replacing it with U+FFFD would make different names collide.
TEST(Utf16, EveryNameComesBackUnchanged) {
  struct Case {
    const char* what;
    std::u16string name;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", u"Table.TXT", "Table.TXT"},
      {"empty", u"", ""},
      {"two bytes", u"\u00C4\u07FF", "\xC3\x84\xDF\xBF"},
      {"three bytes", u"\u0800\u8868\uFFFF", "\xE0\xA0\x80\xE8\xA1\xA8\xEF\xBF\xBF"},
      {"a surrogate pair is four bytes", u"\U0001F600\U0010FFFF",
       "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"a lone high surrogate", std::u16string{0xD83D, u'a'},
       "\xED\xA0\xBD"
       "a"},
      {"a lone low surrogate", std::u16string{u'a', 0xDE00}, "a\xED\xB8\x80"},
      {"a high surrogate at the end", std::u16string{u'a', 0xD800}, "a\xED\xA0\x80"},
      {"a high surrogate before U+E000 is no pair", std::u16string{0xD83D, 0xE000},
       "\xED\xA0\xBD\xEE\x80\x80"},
      {"low before high is no pair", std::u16string{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(literal(utf8_from_utf16(c.name)), literal(c.utf8)) << c.what;
    // Compared with the given name, so errors that cancel out between the two directions still
    // fail.
    EXPECT_TRUE(utf16_from_utf8(c.utf8) == c.name) << c.what;
  }
}

TEST(Utf16, BytesThatNoNameGivesReadAsReplacement) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string name;
  };
  // The number of U+FFFD matters: E0 81 BF, complete but overlong, gives one, while C0 and F8
  // can't lead a sequence, so each of their bytes gives its own.
  const Case cases[] = {
      {"a stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"a sequence cut short by a letter",
       "\xE8\xA1"
       "b",
       u"\uFFFDb"},
      {"a sequence cut short at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
      {"a two-byte form of ASCII", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"a three-byte form of a two-byte character", "\xE0\x81\xBF", u"\uFFFD"},
      {"a four-byte form of a three-byte character", "\xF0\x8F\xBF\xBF", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"a lead byte past F4", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::u16string got = utf16_from_utf8(c.utf8);
    // Both sides pass through utf8_from_utf16, so this check relies on it keeping different names
    // apart.
    EXPECT_EQ(literal(utf8_from_utf16(got)), literal(utf8_from_utf16(c.name))) << c.what;
  }
}

}  // namespace
}  // namespace hextab
