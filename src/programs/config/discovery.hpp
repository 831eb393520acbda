// Which hextab.toml applies to a table: the nearest one from the table's
// folder upward, as ruff finds ruff.toml and clang-format .clang-format,
// up to the root of its repository (the folder that holds .git, checked
// itself) or of the file system; or the one file --config names; or none
// (--isolated). Each folder is asked once and each file read once, however
// many tables share them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "programs/config/configuration.hpp"

namespace hextab::config {

// What the search asks of the file system: the platform's, or a test's.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // 0, with the file's bytes in `text`; ENOENT when there is none; or
  // another errno value.
  virtual int read(const std::string& name, std::string& text) = 0;
  // Whether anything (a file, a folder) stands at `name`.
  virtual bool exists(const std::string& name) = 0;
};

// The operating system's.
class SystemFileSystem final : public FileSystem {
 public:
  int read(const std::string& name, std::string& text) override;
  bool exists(const std::string& name) override;
};

// A table's configuration, as its settings come from it.
struct TableConfiguration {
  const Configuration* configuration = nullptr;  // none applies
  TableSettings settings;
  const ConfigurationError* error = nullptr;  // the file that applies is no configuration
  // The table's path from the configuration's folder, as settings_for and
  // leaves_out take it: nothing for standard input or a table outside it.
  std::optional<std::string> path;
};

class Configurations {
 public:
  // `current` is the current folder, absolute; `backslash`, whether a
  // backslash separates the parts of a name (on Windows).
  Configurations(FileSystem& files, std::string current, bool backslash);

  // --config FILE: `name` for every table. --isolated: none.
  void use_file(const std::string& name);
  void use_none();

  // The configuration of the table `name` as the command line gives it
  // ("-", standard input, is in the current folder).
  TableConfiguration of_table(const std::string& name);

  // The configuration of the files in the folder `folder` (absolute, '/'
  // between its parts), as of_table finds it for each, without the
  // settings of any one of them: what says which of them are tables.
  TableConfiguration of_folder(const std::string& folder);

  // The folder that holds .git at or above `folder` (absolute), found as
  // the search for the file stops there; nothing outside a repository.
  std::optional<std::string> repository_of(const std::string& folder);

 private:
  struct Read {
    Configuration configuration;
    std::optional<ConfigurationError> error;
  };
  // The file at `path` (absolute), read once; nullptr when there is none.
  const Read* read(const std::string& path, bool named);
  const Read* nearest(const std::string& folder);

  FileSystem& files_;
  std::string current_;
  bool backslash_;
  enum class Choice { nearest, named, none } choice_ = Choice::nearest;
  std::string named_;                                        // for Choice::named, absolute
  std::map<std::string, std::unique_ptr<Read>> files_read_;  // those that are there
  std::map<std::string, const Read*> of_folder_;             // the nearest, by folder
};

}  // namespace hextab::config
