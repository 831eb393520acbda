// hextab.toml's keys: every fault of a file with its position and key, and
// the settings of a table from the file's keys and its [[per-file]]
// sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/config/configuration.hpp"
#include "table/check/finding_codes.hpp"

namespace hextab::config {
namespace {

// Feeds configuration text to parse_configuration and holds what comes back to literal values: the
// settings read, or the position, key and reason of the fault that stopped it. Texts that must
// read well go through one helper, which fails the test on an error; the tables of faults call the
// parser directly and look into the error. The later tests pass the parsed configuration on to
// settings_for, code_enabled and leaves_out, which decide what holds for one table's path.
// Positions are lines and columns counted from 1, so editing a sample text means recounting those
// expected for it.
Configuration parsed(const std::string& text) {
  Configuration configuration;
  configuration.file = "hextab.toml";
  const std::optional<ConfigurationError> error = parse_configuration(text, configuration);
  // EXPECT and not ASSERT, since GoogleTest's ASSERT macros work only in functions that return
  // void. After a failed parse the caller goes on with whatever was filled in.
  EXPECT_FALSE(error) << text << "\n" << (error ? error->message() : "");
  return configuration;
}

// A list that is absent and one that is empty both come out empty here, so a test of whether a key
// was given has to look at the optional itself.
std::vector<std::string_view> codes_of(const std::optional<std::vector<NamedCode>>& named) {
  std::vector<std::string_view> codes;
  if (named) {
    for (const NamedCode& code : *named) codes.push_back(code.code);
  }
  return codes;
}

TEST(Configuration, ReadsEveryKey) {
  const Configuration configuration = parsed(
      "include = [\"**/*.hex\", \"*.mem\"]\n"
      "exclude = [\"vendor\"]\n"
      "select = [\"lower-case\", \"comma\"]\n"
      "ignore = [\"long-line\"]\n"
      "words = \"little\"\n"
      "expect-bytes = 256\n"
      "unsafe-fixes = true\n"
      "[[per-file]]\n"
      "files = [\"spd/*.hex\"]\n"
      "words = \"big\"\n"
      "expect-bytes = 0\n"
      "unsafe-fixes = false\n");
  const Settings& top = configuration.top;
  // The checks below dereference both lists, so the test has to stop here if either is missing.
  ASSERT_TRUE(top.include && top.exclude);
  ASSERT_EQ(top.include->size(), 2u);
  EXPECT_EQ((*top.include)[1].text(), "*.mem");
  EXPECT_EQ(codes_of(top.select), (std::vector<std::string_view>{"lower-case", "comma"}));
  EXPECT_EQ(codes_of(top.ignore), (std::vector<std::string_view>{"long-line"}));
  EXPECT_EQ((*top.select)[1].at, (Position{3, 25}));
  EXPECT_EQ(top.words, WordOrder::little);
  EXPECT_EQ(top.expect_bytes, 256u);
  EXPECT_EQ(top.unsafe_fixes, true);
  ASSERT_EQ(configuration.per_file.size(), 1u);
  const PerFile& spd = configuration.per_file[0];
  ASSERT_EQ(spd.files.size(), 1u);
  EXPECT_TRUE(spd.files[0].matches("spd/a.hex"));
  EXPECT_EQ(spd.settings.words, WordOrder::big);
  // The section gives 0 and false where the top gives 256 and true, so a value mistaken for an
  // absent one, or taken from the top, would show here.
  EXPECT_EQ(spd.settings.expect_bytes, 0u);
  EXPECT_EQ(spd.settings.unsafe_fixes, false);
  // The top gives a select and the section does not. Parsing keeps the two apart; they are brought
  // together per table by settings_for.
  EXPECT_FALSE(spd.settings.select);
}

// A file of nothing but a comment is no error, and keys it leaves out stay unset instead of taking
// a default.
TEST(Configuration, AnEmptyFileSaysNothing) {
  const Configuration configuration = parsed("# nothing yet\n");
  EXPECT_FALSE(configuration.top.select || configuration.top.words ||
               configuration.top.expect_bytes || configuration.top.include);
  EXPECT_TRUE(configuration.per_file.empty());
}

// Each fault, where it is and the key it is of.
struct Fault {
  const char* text;
  Position at;
  // A key within a section has "per-file." before it, even an unknown one, as in
  // "per-file.expect".
  const char* key;
  // The reason alone, without the file name and position that message() puts before it.
  const char* reason;
};

// Where a fault is placed depends on its kind. An unknown or misplaced key is reported at the key,
// a wrong value at the value, a wrong item of a list at that item, and a section without 'files'
// at its header. For example, in ignore = ["tab", "lower"] the list opens at column 10, "tab"
// takes 11 to 15 and the bad code starts at 18. A key that is known at the top but not allowed in
// a section, such as include, gets a reason of its own instead of "unknown key".
const Fault faults[] = {
    {"ignroe = [\"tab\"]\n",
     {1, 1},
     "ignroe",
     "unknown key 'ignroe': the keys are include, exclude, select, ignore, words, expect-bytes, "
     "unsafe-fixes and [[per-file]]"},
    {"select = [\"lower-case\"]\n\nignore = [\"tab\", \"lower\"]\n",
     {3, 18},
     "ignore",
     "unknown code 'lower'"},
    {"select = \"lower-case\"\n",
     {1, 10},
     "select",
     "'select' takes a list of codes, not a string"},
    {"ignore = [\"tab\", 7]\n",
     {1, 18},
     "ignore",
     "'ignore' takes a list of codes, not an integer"},
    {"words = \"middle\"\n",
     {1, 9},
     "words",
     "'middle' is no word order: give \"little\" or \"big\""},
    {"words = 4\n", {1, 9}, "words", "'words' takes \"little\" or \"big\", not an integer"},
    {"expect-bytes = -1\n", {1, 16}, "expect-bytes", "-1 is no number of bytes: give 0 or more"},
    {"expect-bytes = \"256\"\n",
     {1, 16},
     "expect-bytes",
     "'expect-bytes' takes a number of bytes, not a string"},
    {"expect-bytes = 2.5\n",
     {1, 16},
     "expect-bytes",
     "'expect-bytes' takes a number of bytes, not a floating-point number"},
    {"unsafe-fixes = \"yes\"\n",
     {1, 16},
     "unsafe-fixes",
     "'unsafe-fixes' takes true or false, not a string"},
    {"include = [\"t[0-9.hex\"]\n",
     {1, 12},
     "include",
     "'t[0-9.hex' is no glob: a '[' is not closed by a ']'"},
    {"exclude = \"vendor\"\n", {1, 11}, "exclude", "'exclude' takes a list of globs, not a string"},
    {"[per-file]\nfiles = [\"a\"]\n",
     {1, 1},
     "per-file",
     "'per-file' takes [[per-file]] sections, not a table"},
    {"[[per-file]]\nfiles = [\"a\"]\n[[per-file]]\nwords = \"big\"\n",
     {3, 1},
     "per-file",
     "a [[per-file]] section needs 'files', the globs it is for"},
    {"[[per-file]]\nfiles = [\"a\"]\nexpect = 4\n",
     {3, 1},
     "per-file.expect",
     "unknown key 'expect' in [[per-file]]: its keys are files, select, ignore, words, "
     "expect-bytes and unsafe-fixes"},
    {"[[per-file]]\nfiles = [\"a\"]\n  ignore = [\"lowercase\"]\n",
     {3, 13},
     "per-file.ignore",
     "unknown code 'lowercase'"},
    {"[[per-file]]\nfiles = \"spd/*.hex\"\n",
     {2, 9},
     "per-file.files",
     "'files' takes a list of globs, not a string"},
    {"[[per-file]]\nfiles = [\"a\"]\ninclude = [\"*.hex\"]\n",
     {3, 1},
     "per-file.include",
     "'include' goes at the top of the file: a [[per-file]] section is of files already chosen"},
    {"[[per-file]]\nfiles = [\"a\"]\nper-file = []\n",
     {3, 1},
     "per-file.per-file",
     "unknown key 'per-file' in [[per-file]]: its keys are files, select, ignore, words, "
     "expect-bytes and unsafe-fixes"},
    {"files = [\"a\"]\n",
     {1, 1},
     "files",
     "unknown key 'files': the keys are include, exclude, select, ignore, words, expect-bytes, "
     "unsafe-fixes and [[per-file]]"},
};

TEST(Configuration, SaysEachFaultWithItsPositionAndKey) {
  for (const Fault& fault : faults) {
    Configuration configuration;
    // Set before parsing, because the message begins with it. The folder in the name shows that
    // the path is kept as given.
    configuration.file = "conf/hextab.toml";
    const std::optional<ConfigurationError> error = parse_configuration(fault.text, configuration);
    ASSERT_TRUE(error) << fault.text;
    EXPECT_EQ(error->at, fault.at) << fault.text << error->message();
    EXPECT_EQ(error->key, fault.key) << fault.text;
    EXPECT_EQ(error->reason, fault.reason) << fault.text;
    // The whole message, put together from the parts checked above: the third fault reads
    // conf/hextab.toml:3:18: unknown code 'lower'.
    EXPECT_EQ(error->message(), "conf/hextab.toml:" + std::to_string(fault.at.line) + ":" +
                                    std::to_string(fault.at.column) + ": " + fault.reason);
  }
}

// Text that is no TOML: toml++'s reason, at its position.
TEST(Configuration, SaysWhereTheTextIsNoToml) {
  const struct {
    const char* text;
    Position at;
  } cases[] = {
      {"words = little\n", {1, 9}},
      {"select = [\"tab\"\n", {1, 17}},
      {"words = \"big\"\nwords = \"little\"\n", {2, 9}},
  };
  for (const auto& c : cases) {
    Configuration configuration;
    configuration.file = "hextab.toml";
    const std::optional<ConfigurationError> error = parse_configuration(c.text, configuration);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->at, c.at) << c.text << error->message();
    // Only that there is a reason is checked, since its wording belongs to the library.
    EXPECT_FALSE(error->reason.empty());
    EXPECT_TRUE(error->message().starts_with("hextab.toml:" + std::to_string(c.at.line) + ":"))
        << error->message();
  }
}

// Text beyond ASCII is TOML only within a string or a comment (and a byte
// order mark at the start); elsewhere it is refused at its first
// character, counted in characters as toml++ counts its columns, before
// the library sees it.
TEST(Configuration, RefusesTextBeyondAsciiOutsideStringsAndComments) {
  // Each case tests where a string or comment ends, since a wrong end would hide the stray
  // character or refuse one that is allowed. In the fourth, the two-byte character within the
  // quotes counts as one column, so the stray one is at 13, where counting bytes would give 14. In
  // the sixth, the quote at column 14 is escaped, those at 15 and 16 are content and 17 to 19
  // close the string, which puts the stray character at 21.
  const struct {
    const char* text;
    Position at;
  } cases[] = {
      {"words = \"big\" \xc3\xa9\n", {1, 15}},
      {"\xc2\xa1 = 1\n", {1, 1}},
      {"expect-bytes = 1\n\xd2\x99\n", {2, 1}},
      {"words = \"\xc3\xa9\" \xc2\xa1\n", {1, 13}},
      {"select = [ # caf\xc3\xa9\n  \"tab\", \xc3\xa9 ]\n", {2, 10}},
      {"words = \"\"\"a\\\"\"\"\"\"\" \xc2\xa1\n", {1, 21}},  // "" and the closing """
      {"words = \"\"\"\n\xc3\xa9\"\n\"\"\" \xc2\xa1\n", {3, 5}},
      {"words = '''\xc3\xa9''' \xc2\xa1\n", {1, 17}},
      {"words = 'a\\' \xc2\xa1\n", {1, 14}},  // no escape in a literal string
      {"words = \"a\\\"\xc3\xa9\" \xc2\xa1\n", {1, 16}},
      {"words = \"big\"\r\n  \xef\xbb\xbf\n", {2, 3}},  // a byte order mark past the start
  };
  for (const auto& c : cases) {
    Configuration configuration;
    configuration.file = "hextab.toml";
    const std::optional<ConfigurationError> error = parse_configuration(c.text, configuration);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->message(), "hextab.toml:" + std::to_string(c.at.line) + ":" +
                                    std::to_string(c.at.column) +
                                    ": a character beyond ASCII outside a string or a comment, "
                                    "where TOML takes none")
        << c.text;
    // No key has been read when the text is refused, so the error names none, unlike the faults of
    // known keys above.
    EXPECT_EQ(error->key, "") << c.text;
  }
}

// The counterpart of the refusals: a byte order mark at the very start, comments, and basic,
// literal and triple-quoted strings, in a list that runs over two lines.
TEST(Configuration, ReadsTextBeyondAsciiInStringsAndComments) {
  const Configuration configuration = parsed(
      "\xef\xbb\xbf# caf\xc3\xa9\nwords = \"big\" # \xc2\xa1\n[[per-file]]\n"
      "files = [\"caf\xc3\xa9/*.hex\", 'd\xc3\xa9j\xc3\xa0',\n  \"\"\"\xc2\xa1\"\"\"\"]\n");
  EXPECT_EQ(configuration.top.words, WordOrder::big);
  ASSERT_EQ(configuration.per_file.size(), 1u);
  ASSERT_EQ(configuration.per_file[0].files.size(), 3u);
  EXPECT_EQ(configuration.per_file[0].files[0].text(), "caf\xc3\xa9/*.hex");
  // Four quotes end this string in the file: the first is content and the last three close it, so
  // one quote stays in the glob.
  EXPECT_EQ(configuration.per_file[0].files[2].text(), "\xc2\xa1\"");
}

// The codes that layers leave chosen, for every code, as the layers say.
std::vector<std::string_view> chosen(const std::vector<CodeLayer>& layers) {
  std::vector<std::string_view> codes;
  // The result follows the order of finding_codes() and not that of a select, so the lists
  // expected below must be written in that order too.
  for (const FindingCode& entry : finding_codes()) {
    if (code_enabled(layers, entry.code)) codes.emplace_back(entry.code);
  }
  return codes;
}

// The codes come from no file, so their positions are left at the default.
std::vector<NamedCode> named(std::initializer_list<std::string_view> codes) {
  std::vector<NamedCode> list;
  for (const std::string_view code : codes) list.push_back({code, {}});
  return list;
}

TEST(Configuration, LayersChooseCodesInOrder) {
  // Sizes are compared with the full table's, so that adding a finding code does not break the
  // test.
  const std::size_t every = finding_codes().size();
  // With no layers nothing is turned off. In the layers below the select comes first and the
  // ignore second; std::nullopt or {} stands for a list the layer does not give.
  EXPECT_EQ(chosen({}).size(), every);
  // Ignoring drops codes from what is chosen so far.
  EXPECT_EQ(chosen({{std::nullopt, named({"tab"})}, {std::nullopt, named({"comma"})}}).size(),
            every - 2);
  // Selecting chooses its codes alone, whatever came before...
  EXPECT_EQ(chosen({{std::nullopt, named({"tab"})}, {named({"tab", "comma"}), {}}}),
            (std::vector<std::string_view>{"tab", "comma"}));
  // ...and a later layer's ignore drops from that.
  EXPECT_EQ(chosen({{named({"tab", "comma"}), {}}, {std::nullopt, named({"tab"})}}),
            (std::vector<std::string_view>{"comma"}));
  // Within one layer, the ignore after the select.
  EXPECT_EQ(chosen({{named({"tab", "comma"}), named({"comma"})}}),
            (std::vector<std::string_view>{"tab"}));
}

// The top's settings come first, then those of each section with a glob that matches, a later
// value replacing an earlier one. For spd/big/a.hex, expect-bytes goes from 256 to 512 to 1024,
// and words from little to big.
TEST(Configuration, ATableTakesTheSectionsThatNameItInOrder) {
  const Configuration configuration = parsed(
      "words = \"little\"\n"
      "expect-bytes = 256\n"
      "ignore = [\"long-line\"]\n"
      "[[per-file]]\n"
      "files = [\"spd/**\"]\n"
      "expect-bytes = 512\n"
      "ignore = [\"no-final-line-feed\"]\n"
      "[[per-file]]\n"
      "files = [\"spd/big/*.hex\", \"boot.hex\"]\n"
      "words = \"big\"\n"
      "expect-bytes = 1024\n"
      "[[per-file]]\n"
      "files = [\"nowhere/*\"]\n"
      "unsafe-fixes = true\n");
  const struct {
    std::optional<std::string> path;
    WordOrder words;
    std::uint64_t expect_bytes;
    std::size_t code_layers;
  } cases[] = {
      {"mem/image.hex", WordOrder::little, 256, 1},
      {"spd/a.hex", WordOrder::little, 512, 2},
      {"spd/big/a.hex", WordOrder::big, 1024, 2},
      {"boot.hex", WordOrder::big, 1024, 1},
      {"sub/boot.hex", WordOrder::big, 1024, 1},
      {std::nullopt, WordOrder::little, 256, 1},  // outside the folder: the top alone
  };
  for (const auto& c : cases) {
    const TableSettings table = settings_for(configuration, c.path);
    const std::string shown = c.path.value_or("(outside)");
    EXPECT_EQ(table.words, c.words) << shown;
    EXPECT_EQ(table.expect_bytes, c.expect_bytes) << shown;
    EXPECT_EQ(table.codes.size(), c.code_layers) << shown;
    // The one section that turns this on matches none of these paths, so each table is left with
    // false.
    EXPECT_FALSE(table.unsafe_fixes) << shown;
  }
  // The counts above do not tell which layers were taken, so the codes are asked for here: the
  // top's ignore and the section's both hold for this table.
  const TableSettings spd = settings_for(configuration, "spd/a.hex");
  EXPECT_FALSE(code_enabled(spd.codes, "long-line"));
  EXPECT_FALSE(code_enabled(spd.codes, "no-final-line-feed"));
  EXPECT_TRUE(code_enabled(spd.codes, "lower-case"));
  const TableSettings other = settings_for(configuration, "mem/image.hex");
  // The section's ignore must not reach a table outside its globs.
  EXPECT_TRUE(code_enabled(other.codes, "no-final-line-feed"));
}

// With an include, a file it does not name is left out; an exclude then takes away from what is
// named. So vendor/a.mem is left out although *.mem matches it. Without an include, only exclude
// leaves tables out.
TEST(Configuration, IncludeAndExcludeLeaveFilesOut) {
  const Configuration both = parsed(
      "include = [\"images/**/*.hex\", \"*.mem\"]\n"
      "exclude = [\"vendor\", \"images/old/\"]\n");
  const Configuration exclude_only = parsed("exclude = [\"*.txt\", \"old/\"]\n");
  const Configuration neither = parsed("expect-bytes = 4\n");
  const struct {
    std::optional<std::string> path;
    // True means left out. The two configurations often differ on a path: boot/a.hex is left out
    // by the first, whose include does not name it, and kept by the second, which has no include.
    bool by_both, by_exclude_only;
  } cases[] = {
      {"images/spd/a.hex", false, false},
      {"images/a.hex", false, false},
      {"boot/a.mem", false, false},
      {"boot/a.hex", true, false},  // include names it not
      {"README.md", true, false},
      {"notes.txt", true, true},
      {"vendor/a.mem", true, false},     // a folder that exclude names
      {"images/vendor", true, false},    // a file of that name, in any folder
      {"images/old/a.hex", true, true},  // a folder, by a glob of folders
      {"old", true, false},              // ...which names no file
      {std::nullopt, false, false},      // outside the folder
  };
  for (const auto& c : cases) {
    const std::string shown = c.path.value_or("(outside)");
    EXPECT_EQ(leaves_out(both, c.path), c.by_both) << shown;
    EXPECT_EQ(leaves_out(exclude_only, c.path), c.by_exclude_only) << shown;
    EXPECT_FALSE(leaves_out(neither, c.path)) << shown;
  }
  // A configuration file is no table, whatever the globs say.
  const Configuration every_file = parsed("include = [\"*\"]\n");
  // Tried in the folder itself and below it, since the rule goes by the file's name and not by its
  // place.
  for (const char* path : {"hextab.toml", "spd/hextab.toml"}) {
    EXPECT_TRUE(leaves_out(every_file, std::string(path))) << path;
    // The same must hold where there are no globs at all.
    EXPECT_TRUE(leaves_out(neither, std::string(path))) << path;
  }
  // The whole name has to match: one that merely begins with hextab.toml is still a table.
  EXPECT_FALSE(leaves_out(every_file, std::string("spd/hextab.toml.hex")));
}

}  // namespace
}  // namespace hextab::config
