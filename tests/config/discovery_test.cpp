// Which hextab.toml a table takes: the nearest from its folder upward, to
// the repository's root or the file system's; the one --config names; none
// with --isolated. On a file system of a test's own, POSIX and Windows
// names; and once on the real one.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "programs/config/discovery.hpp"
#include "programs/config/paths.hpp"

namespace hextab::config {
namespace {

// Files by their absolute names; a name in `folders` exists as a folder.
class TestFiles final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::vector<std::string> reads;  // every read asked for, in order

  int read(const std::string& name, std::string& text) override {
    reads.push_back(name);
    const auto found = files.find(name);
    if (found == files.end()) return ENOENT;
    text = found->second;
    return 0;
  }
  bool exists(const std::string& name) override {
    return files.count(name) != 0 || folders.count(name) != 0;
  }
};

// The file that applies to `table`, as messages name it, or "" for none.
std::string file_of(Configurations& configurations, const std::string& table) {
  const TableConfiguration found = configurations.of_table(table);
  return found.configuration != nullptr ? found.configuration->file : "";
}

TEST(Discovery, FindsTheNearestFileUpToTheRepositorysRoot) {
  TestFiles files;
  files.files["/outside/hextab.toml"] = "";
  files.folders.insert("/outside/repo/.git");
  files.files["/outside/repo/hextab.toml"] = "words = \"big\"\n";
  files.files["/outside/repo/spd/hextab.toml"] = "words = \"little\"\n";
  files.folders.insert("/outside/repo/spd/deep");
  files.files["/outside/bare/t.hex"] = "";
  files.folders.insert("/outside/worktree/.git");  // a worktree's .git may be a file: exists
  files.files["/outside/other/hextab.toml"] = "";
  Configurations configurations(files, "/outside/repo", false);
  const struct {
    const char* table;
    const char* file;
  } cases[] = {
      {"t.hex", "hextab.toml"},
      {"spd/t.hex", "spd/hextab.toml"},
      {"spd/deep/t.hex", "spd/hextab.toml"},
      {"./spd/./deep/../t.hex", "spd/hextab.toml"},
      {"mem/t.hex", "hextab.toml"},
      {"/outside/repo/spd/t.hex", "spd/hextab.toml"},
      {"-", "hextab.toml"},
      // Past no repository's root: the nearest up to the file system's.
      {"../bare/t.hex", "/outside/hextab.toml"},
      {"../other/t.hex", "/outside/other/hextab.toml"},
      // A repository with no file of its own takes none from above it.
      {"../worktree/t.hex", ""},
      {"/t.hex", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_of(configurations, c.table), c.file) << c.table;
  const TableConfiguration spd = configurations.of_table("spd/deep/t.hex");
  EXPECT_EQ(spd.settings.words, WordOrder::little);
  EXPECT_EQ(configurations.of_table("t.hex").settings.words, WordOrder::big);
}

TEST(Discovery, AsksEachFolderOnce) {
  TestFiles files;
  files.files["/r/hextab.toml"] = "";
  files.folders.insert("/r/.git");
  Configurations configurations(files, "/r", false);
  for (const char* table : {"a/b/t1.hex", "a/b/t2.hex", "a/t3.hex", "t4.hex", "a/b/c/t5.hex"}) {
    EXPECT_EQ(file_of(configurations, table), "hextab.toml") << table;
  }
  const std::vector<std::string> once{"/r/a/b/hextab.toml", "/r/a/hextab.toml", "/r/hextab.toml",
                                      "/r/a/b/c/hextab.toml"};
  EXPECT_EQ(files.reads, once);
}

TEST(Discovery, ConfigNamesOneFileAndIsolatedNone) {
  TestFiles files;
  files.files["/r/hextab.toml"] = "words = \"big\"\n";
  files.files["/r/conf/team.toml"] = "[[per-file]]\nfiles = [\"spd/*.hex\"]\nexpect-bytes = 256\n";
  Configurations named(files, "/r", false);
  named.use_file("conf/team.toml");
  EXPECT_EQ(file_of(named, "t.hex"), "conf/team.toml");
  EXPECT_EQ(file_of(named, "/elsewhere/t.hex"), "conf/team.toml");
  // Its globs are of its own folder: conf/spd/..., and a table outside
  // that folder takes only its top keys.
  EXPECT_EQ(named.of_table("conf/spd/a.hex").settings.expect_bytes, 256u);
  EXPECT_FALSE(named.of_table("spd/a.hex").settings.expect_bytes);
  EXPECT_FALSE(named.of_table("t.hex").settings.words);

  Configurations missing(files, "/r", false);
  missing.use_file("nowhere.toml");
  const TableConfiguration none_there = missing.of_table("t.hex");
  ASSERT_NE(none_there.error, nullptr);
  EXPECT_EQ(none_there.error->message(), "nowhere.toml: " + std::string(std::strerror(ENOENT)));

  const std::size_t reads_before = files.reads.size();
  Configurations isolated(files, "/r", false);
  isolated.use_none();
  EXPECT_EQ(file_of(isolated, "t.hex"), "");
  EXPECT_EQ(files.reads.size(), reads_before) << "--isolated reads nothing";
}

TEST(Discovery, ABadFileIsTheErrorOfEachTableUnderIt) {
  TestFiles files;
  files.files["/r/hextab.toml"] = "wrods = \"big\"\n";
  Configurations configurations(files, "/r", false);
  for (const char* table : {"t.hex", "a/t.hex"}) {
    const TableConfiguration found = configurations.of_table(table);
    ASSERT_NE(found.error, nullptr) << table;
    EXPECT_EQ(found.error->key, "wrods");
    EXPECT_TRUE(found.error->message().starts_with("hextab.toml:1:1: unknown key 'wrods'"))
        << found.error->message();
  }
}

TEST(Discovery, WindowsNames) {
  TestFiles files;
  files.files["C:/work/hextab.toml"] = "";
  files.folders.insert("C:/work/.git");
  files.files["C:/work/spd/hextab.toml"] = "";
  files.files["//server/share/hextab.toml"] = "";
  files.files["D:/hextab.toml"] = "";
  Configurations configurations(files, "C:\\work", true);
  const struct {
    const char* table;
    const char* file;
  } cases[] = {
      {"spd\\t.hex", "spd\\hextab.toml"},
      {"spd/deep\\t.hex", "spd\\hextab.toml"},
      {"mem\\t.hex", "hextab.toml"},
      {"C:\\work\\spd\\t.hex", "spd\\hextab.toml"},
      {"\\work\\t.hex", "hextab.toml"},  // of the current drive
      {"D:\\x\\y\\t.hex", "D:\\hextab.toml"},
      {"\\\\server\\share\\x\\t.hex", "\\\\server\\share\\hextab.toml"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_of(configurations, c.table), c.file) << c.table;
}

TEST(Paths, FoldersAndTheirParents) {
  EXPECT_EQ(folder_of("a/../b/./t.hex", "/r", false), "/r/b");
  EXPECT_EQ(folder_of("../../../t.hex", "/r", false), "/");
  EXPECT_EQ(folder_of("t.hex", "", false), "");
  EXPECT_EQ(folder_of("a\\b", "/r", false), "/r");  // a backslash is of the name, off Windows
  EXPECT_EQ(parent_of("/r/b"), "/r");
  EXPECT_EQ(parent_of("/r"), "/");
  EXPECT_EQ(parent_of("/"), std::nullopt);
  EXPECT_EQ(parent_of("C:/a"), "C:/");
  EXPECT_EQ(parent_of("C:/"), std::nullopt);
  EXPECT_EQ(parent_of("//s/share/a"), "//s/share/");
  EXPECT_EQ(parent_of("//s/share/"), std::nullopt);
  EXPECT_EQ(path_under("/r/spd/t.hex", "/r"), "spd/t.hex");
  EXPECT_EQ(path_under("/rs/t.hex", "/r"), std::nullopt);
  EXPECT_EQ(path_under("/t.hex", "/"), "t.hex");
  EXPECT_EQ(path_under("/r", "/r"), std::nullopt);
}

// The operating system's files: a repository in a folder of the test's own.
TEST(Discovery, OnTheRealFileSystem) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() /
      ("hextab-discovery-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root / "repo" / ".git");
  fs::create_directories(root / "repo" / "spd" / "deep");
  std::ofstream(root / "hextab.toml") << "words = \"big\"\n";
  std::ofstream(root / "repo" / "spd" / "hextab.toml") << "expect-bytes = 256\n";
  SystemFileSystem system;
  const std::string repo = (root / "repo").string();
  Configurations configurations(system, repo, fs::path::preferred_separator == '\\');
  const TableConfiguration deep = configurations.of_table("spd/deep/t.hex");
  ASSERT_NE(deep.configuration, nullptr);
  EXPECT_EQ(deep.settings.expect_bytes, 256u);
  // .git ends the search: the file above the repository is not its own.
  EXPECT_EQ(configurations.of_table("t.hex").configuration, nullptr);
  fs::remove_all(root);
}

}  // namespace
}  // namespace hextab::config
