// hextab-check DIR...: the tables under a folder named on the command line.
// A file there is a table when the `include` in force for it (that of the
// hextab.toml that applies to its folder, or of --config's file) names it
// and its `exclude` does not, both globs of that file's folder; hidden
// folders (a name beginning with '.') and what git ignores (git_ignore.hpp)
// are not entered or taken. The tables of a folder come in the byte order
// of their paths, the same on every platform, and are named from the
// folder as given: "spd/a.hex" for spd, "a.hex" for ".". A file named on
// the command line is a table whatever include and exclude say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "programs/config/discovery.hpp"

namespace hextab::check_program {

// Why the folders cannot be walked: a folder with no include in force (a
// usage error), a configuration file that is no configuration, or a folder
// that cannot be listed.
struct FolderFault {
  std::string name;  // what the line names
  std::string reason;
  bool usage = false;
};

// Replaces each folder among `names` by its tables, in its place; files
// stay as they are. `any_folder` says whether there was one.
std::optional<FolderFault> expand_folders(std::vector<std::string>& names,
                                          config::Configurations& configurations,
                                          config::FileSystem& files, bool& any_folder);

// Under --isolated, which takes no file and so no include: the fault of the
// first folder among `names`, if there is one.
std::optional<FolderFault> isolated_folder(const std::vector<std::string>& names);

}  // namespace hextab::check_program
