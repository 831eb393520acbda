// hextab.toml read without the TOML library: for every text it takes, the
// same settings, positions and faults as the library's reading; and the
// texts beyond it, which it leaves to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/config/configuration.hpp"
#include "programs/config/toml_document.hpp"

namespace hextab::config {
namespace {

std::string codes_of(const std::optional<std::vector<NamedCode>>& codes) {
  if (!codes) return "-";
  std::string text;
  for (const NamedCode& code : *codes) {
    text += std::string(code.code) + "@" + std::to_string(code.at.line) + ":" +
            std::to_string(code.at.column) + " ";
  }
  return text;
}

std::string globs_of(const std::optional<std::vector<Glob>>& globs) {
  if (!globs) return "-";
  std::string text;
  for (const Glob& glob : *globs) text += glob.text() + " ";
  return text;
}

std::string settings_of(const Settings& settings) {
  return "include=" + globs_of(settings.include) + " exclude=" + globs_of(settings.exclude) +
         " select=" + codes_of(settings.select) + " ignore=" + codes_of(settings.ignore) +
         " words=" + (settings.words ? std::to_string(static_cast<int>(*settings.words)) : "-") +
         " expect=" + (settings.expect_bytes ? std::to_string(*settings.expect_bytes) : "-") +
         " unsafe=" + (settings.unsafe_fixes ? std::to_string(*settings.unsafe_fixes) : "-");
}

// All that a reading gave: its fault, or its settings.
std::string reading(std::string_view text, TomlReader reader) {
  Configuration configuration;
  configuration.file = "hextab.toml";
  if (const std::optional<ConfigurationError> error =
          parse_configuration(text, configuration, reader)) {
    return "fault " + error->key + " " + error->message();
  }
  std::string all = settings_of(configuration.top);
  for (const PerFile& section : configuration.per_file) {
    all += "\n[" + globs_of(section.files) + "] " + settings_of(section.settings);
  }
  return all;
}

struct Text {
  const char* text;
  bool plain;  // whether it is read without the library
};

const Text texts[] = {
    {"", true},
    {"# nothing yet\n\n   \n", true},
    {"include = [\"images/**/*.hex\", \"*.mem\"]\nexclude = [\"vendor\"]\n", true},
    {"ignore = [\"long-line\"]   # comment\nselect=[\"tab\",\"lower-case\"]\n", true},
    {"\tignore\t=\t[ \"tab\" ,\n  # the next\n  \"comma\", ]\n", true},
    {"ignore = [\r\n \"tab\",\r\n]\r\nwords = \"big\"\r\n", true},
    {"expect-bytes = 256\nunsafe-fixes = true\nwords = 'little'\n", true},
    {"expect-bytes = +0\n", true},
    {"expect-bytes = 9223372036854775807\n", false},  // past the plain reader's bound
    {"ignore = []\nselect = [\"tab\"]", true},        // no line feed at the end
    {"[[per-file]]\nfiles = [\"spd/*.hex\"]\nexpect-bytes = 512\n"
     "[[per-file]] # boot\nfiles = ['boot/*.hex']\nwords = \"big\"\nignore = [\"tab\"]\n",
     true},
    {"include = [\"\"]\n", true},  // a fault, said by the library's reading
    // Faults, which the library's reading names in its own order.
    {"wrods = 1\naaa = 2\n", true},
    {"ignore = [\"tab\", 7]\n", true},
    {"expect-bytes = -1\n", true},
    {"unsafe-fixes = \"yes\"\n", true},
    {"[[per-file]]\nwords = \"big\"\n", true},
    {"[[per-file]]\nfiles = [\"a\"]\ninclude = [\"b\"]\n", true},
    // Beyond plain TOML: the library's.
    {"words = \"b\\u0069g\"\n", false},
    {"\"words\" = \"big\"\n", false},
    {"per-file.files = [\"a\"]\n", false},
    {"expect-bytes = 2.5\n", false},
    {"expect-bytes = 1_024\n", false},
    {"expect-bytes = 0x100\n", false},
    {"expect-bytes = 012\n", false},
    {"expect-bytes = 1979-05-27\n", false},
    {"ignore = [[\"tab\"]]\n", false},
    {"ignore = { tab = true }\n", false},
    {"words = \"\"\"big\"\"\"\n", false},
    {"words = \"big\" # caf\xc3\xa9\n", false},
    {"words = \"big\"\nwords = \"little\"\n", false},
    {"per-file = []\n", false},
    {"[per-file]\nfiles = [\"a\"]\n", false},
    {"[[ per-file ]]\nfiles = [\"a\"]\n", false},
    {"words = \"big\"\rselect = []\n", false},
    {"words = \"big\" expect-bytes = 1\n", false},
    {"words = \"big\n", false},
    {"ignore = [\"tab\"\n", false},
    {"words = truer\n", false},
};

TEST(PlainToml, ReadsAsTheLibraryDoes) {
  for (const Text& t : texts) {
    EXPECT_EQ(read_plain_toml(t.text).has_value(), t.plain) << t.text;
    EXPECT_EQ(reading(t.text, TomlReader::plain_first), reading(t.text, TomlReader::library))
        << t.text;
  }
}

// Each text with one byte taken out, or one of TOML's marks put in, at
// every place: whatever the plain reader takes of them, it reads as the
// library does.
TEST(PlainToml, ReadsEveryNearTextAsTheLibraryDoes) {
  constexpr std::string_view marks = "\"'#=,[] \t\r\n\\.-+0x";
  std::size_t plain = 0;
  for (const Text& t : texts) {
    const std::string text = t.text;
    // Text beyond ASCII is the library's alone, and toml++ 3.3 reaches a
    // point it marks unreachable on some of it (its test of whitespace
    // beyond ASCII, for U+00A1 to U+0499 and others): not the reader's to
    // answer for.
    if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) continue;
    std::vector<std::string> near;
    for (std::size_t at = 0; at < text.size(); ++at) {
      near.push_back(text.substr(0, at) + text.substr(at + 1));
    }
    for (std::size_t at = 0; at <= text.size(); ++at) {
      for (const char mark : marks) near.push_back(text.substr(0, at) + mark + text.substr(at));
    }
    for (const std::string& changed : near) {
      if (read_plain_toml(changed)) ++plain;
      ASSERT_EQ(reading(changed, TomlReader::plain_first), reading(changed, TomlReader::library))
          << changed;
    }
  }
  EXPECT_GT(plain, 1000u);  // the plain reader took many of them
}

TEST(PlainToml, KeepsEachKeyAndValueWithItsPosition) {
  const std::optional<TomlDocument> document =
      read_plain_toml("a = 1\n  b = [\"x\", 'y',\n\t\"z\"]\n[[per-file]]\nc = false\n");
  ASSERT_TRUE(document);
  ASSERT_EQ(document->top.size(), 2u);
  EXPECT_EQ(document->top[1].key, "b");
  EXPECT_EQ(document->top[1].at, (Position{2, 3}));
  const TomlValue& list = document->top[1].value;
  ASSERT_EQ(list.kind, TomlValue::Kind::list);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[1].text, "y");
  EXPECT_EQ(list.items[1].at, (Position{2, 13}));
  EXPECT_EQ(list.items[2].at, (Position{3, 2}));
  ASSERT_EQ(document->per_file.size(), 1u);
  EXPECT_EQ(document->per_file[0].at, (Position{4, 1}));
  EXPECT_EQ(document->per_file[0].entries[0].value.kind, TomlValue::Kind::boolean);
}

}  // namespace
}  // namespace hextab::config
