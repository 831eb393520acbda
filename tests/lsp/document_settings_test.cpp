// A document's settings as the editor gives them: read by hextab.toml's own
// rules (the same faults, in the same words), the server's keys beside
// them, and the file named by a document's URI.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "programs/lsp/document_settings.hpp"

namespace hextab::lsp {
namespace {

// Each case writes one fault twice, as JSON and as TOML. parse_configuration supplies the expected
// reason, and the editor's settings must be refused with that same reason after the prefix
// "initializationOptions: ". No message is spelled out here, so a reworded one passes as long as
// both readers give it.
TEST(EditorSettings, RefusedAsHextabTomlRefusesTheSameKeys) {
  struct Case {
    const char* json;
    const char* toml;
  };
  const std::vector<Case> cases = {
      {R"({"wrods": "big"})", "wrods = \"big\""},
      {R"({"words": 3})", "words = 3"},
      {R"({"words": "middle"})", "words = \"middle\""},
      {R"({"ignore": ["lower-cas"]})", "ignore = [\"lower-cas\"]"},
      {R"({"select": "lower-case"})", "select = \"lower-case\""},
      {R"({"expect-bytes": -1})", "expect-bytes = -1"},
      {R"({"expect-bytes": 1.5})", "expect-bytes = 1.5"},
      {R"({"unsafe-fixes": "yes"})", "unsafe-fixes = \"yes\""},
      {R"({"per-file": [{"ignore": ["comma"]}]})", "[[per-file]]\nignore = [\"comma\"]"},
      {R"({"per-file": [{"files": ["*.hex"], "include": ["x"]}]})",
       "[[per-file]]\nfiles = [\"*.hex\"]\ninclude = [\"x\"]"},
      {R"({"per-file": [{"files": ["a/[b"]}]})", "[[per-file]]\nfiles = [\"a/[b\"]"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.json);
    config::Configuration file;
    file.file = "hextab.toml";
    const std::optional<config::ConfigurationError> expected =
        config::parse_configuration(one.toml, file);
    // An error must exist before expected->reason is read below. A case whose TOML were accepted
    // would stop the test here.
    ASSERT_TRUE(expected.has_value());
    EditorSettings settings;
    std::string why;
    EXPECT_FALSE(
        read_editor_settings(Json::parse(one.json), "initializationOptions", true, settings, why));
    EXPECT_EQ(why, "initializationOptions: " + expected->reason);
  }
}

TEST(EditorSettings, TakesTheFilesKeysAndTheServers) {
  EditorSettings settings;
  std::string why;
  // A null value, as for long-line-width, does not make the reading fail. The server's keys,
  // max-diagnostics and config, land in fields of their own, while the keys shared with the file
  // go to settings.keys.
  ASSERT_TRUE(read_editor_settings(Json::parse(R"({
      "select": ["lower-case", "comma"], "ignore": ["comma"], "words": "little",
      "expect-bytes": 256, "unsafe-fixes": true, "max-diagnostics": 10,
      "config": "team.toml", "long-line-width": null,
      "per-file": [{"files": ["spd/*.hex"], "expect-bytes": 512}]})"),
                                   "initializationOptions", true, settings, why))
      << why;
  EXPECT_EQ(settings.max_diagnostics, std::optional<std::size_t>(10));
  EXPECT_EQ(settings.config, std::optional<std::string>("team.toml"));
  const config::TableSettings spd = config::settings_for(settings.keys, "spd/a.hex");
  EXPECT_EQ(spd.expect_bytes, std::optional<std::uint64_t>(512));
  EXPECT_EQ(spd.words, std::optional<WordOrder>(WordOrder::little));
  EXPECT_EQ(spd.unsafe_fixes, std::optional<bool>(true));
  EXPECT_TRUE(config::code_enabled(spd.codes, "lower-case"));
  // comma is both selected and ignored, and ignore wins. long-line is off because select names
  // just lower-case and comma.
  EXPECT_FALSE(config::code_enabled(spd.codes, "comma"));
  EXPECT_FALSE(config::code_enabled(spd.codes, "long-line"));
  // b.hex matches no per-file pattern and keeps the 256 at the top.
  EXPECT_EQ(config::settings_for(settings.keys, "b.hex").expect_bytes,
            std::optional<std::uint64_t>(256));
}

TEST(EditorSettings, TheServersOwnKeysAreChecked) {
  struct Case {
    const char* json;
    // Handed on as the third argument of read_editor_settings. It decides whether isolated may be
    // given: the same JSON is good with true and refused with false.
    bool takes_files;
    const char* why;  // "" when the settings are good
  };
  const std::vector<Case> cases = {
      {"null", true, ""},
      {R"({"max-diagnostics": 0})", true, ""},
      {R"({"max-diagnostics": -1})", true, "max-diagnostics"},
      {R"({"max-diagnostics": "many"})", true, "max-diagnostics"},
      {R"({"isolated": true})", true, ""},
      {R"({"isolated": true})", false, "initializationOptions alone"},
      {R"({"config": "a.toml", "isolated": true})", true, "one at a time"},
      {R"({"config": 3})", true, "the name of a file"},
      {"[1]", true, "an object"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.json);
    EditorSettings settings;
    std::string why;
    const bool good =
        read_editor_settings(Json::parse(one.json), "where", one.takes_files, settings, why);
    EXPECT_EQ(good, std::string(one.why).empty());
    if (!good) {
      // why is a piece of the message, so the rest of the wording may change without breaking a
      // case.
      EXPECT_NE(why.find(one.why), std::string::npos) << why;
    }
  }
}

TEST(PathOfUri, FilesAndNothingElse) {
  struct Case {
    const char* uri;
    bool windows;
    // nullopt where no path comes out: another scheme, a host without windows, or nothing after
    // the slashes.
    std::optional<std::string> path;
  };
  // Escapes are decoded before a drive letter is looked for, so c%3A becomes c: and loses the
  // slash before it. An escape cut short, as in a%2, stays as written, and a query or fragment is
  // dropped.
  const std::vector<Case> cases = {
      {"file:///home/a%20b/t.hex", false, "/home/a b/t.hex"},
      {"FILE:///t.hex", false, "/t.hex"},
      {"file:///t.hex?query#part", false, "/t.hex"},
      {"file:///C:/x/t.hex", true, "C:/x/t.hex"},
      {"file:///c%3A/x/t.hex", true, "c:/x/t.hex"},
      {"file:///C:/x/t.hex", false, "/C:/x/t.hex"},
      {"file://server/share/t.hex", true, "//server/share/t.hex"},
      {"file://server/share/t.hex", false, std::nullopt},
      {"file:///a%2", false, "/a%2"},
      {"untitled:Untitled-1", false, std::nullopt},
      {"file://", false, std::nullopt},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.uri);
    EXPECT_EQ(path_of_uri(one.uri, one.windows), one.path);
  }
}

}  // namespace
}  // namespace hextab::lsp
