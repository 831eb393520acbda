#include "programs/check/table_list.hpp"

#include <algorithm>
#include <cstring>

#include "programs/config/git_ignore.hpp"
#include "programs/config/paths.hpp"
#include "system/platform.hpp"

namespace hextab::check_program {
namespace {

constexpr const char* no_include = "a folder, and no 'include' says which of its files are tables";

// The rules of one .gitignore, or of .git/info/exclude, and the folder
// that their globs are of.
struct IgnoreLevel {
  std::string folder;  // absolute, '/' between the parts
  config::IgnoreRules rules;
};

class FolderWalk {
 public:
  FolderWalk(config::Configurations& configurations, config::FileSystem& files, bool backslash)
      : configurations_(configurations), files_(files), backslash_(backslash) {}

  // The tables under the folder `name` (as given) into `tables`.
  std::optional<FolderFault> walk(const std::string& name, const std::string& absolute,
                                  std::vector<std::string>& tables);

 private:
  // The folder `opened` (its name as it is opened), at `absolute`, and at
  // `relative` from the folder given ("" for that one).
  std::optional<FolderFault> walk_folder(const std::string& opened, const std::string& absolute,
                                         const std::string& relative);
  // Whether the `exclude` in force for the files of the folder `absolute`
  // names that folder itself, and so every file under it.
  bool excluded_whole(const std::string& absolute);
  // Whether git ignores the name at `absolute`.
  bool ignored(const std::string& absolute, bool folder) const;
  // The rules of the file `absolute` in `folder`, if there is one to read.
  void add_rules(const std::string& folder, const std::string& file);
  std::string joined(const std::string& folder, const std::string& name) const;

  config::Configurations& configurations_;
  config::FileSystem& files_;
  bool backslash_;
  std::vector<IgnoreLevel> levels_;  // from the repository's root down; excludes first
  std::vector<std::string> found_;   // paths from the folder given, '/' between the parts
};

FolderFault fault_of(const config::ConfigurationError& error) {
  if (error.at.line == 0) return {error.file, error.reason};
  return {error.file + ":" + std::to_string(error.at.line) + ":" + std::to_string(error.at.column),
          error.reason};
}

std::string FolderWalk::joined(const std::string& folder, const std::string& name) const {
  if (folder.empty() || folder == ".") return name;
  const char last = folder.back();
  if (last == '/' || (backslash_ && last == '\\')) return folder + name;
  return folder + (backslash_ ? '\\' : '/') + name;
}

void FolderWalk::add_rules(const std::string& folder, const std::string& file) {
  std::string text;
  if (files_.read(file, text) != 0) return;  // none, or unreadable: git reads none either
  config::IgnoreRules rules = config::IgnoreRules::parse(text);
  if (!rules.empty()) levels_.push_back({folder, std::move(rules)});
}

bool FolderWalk::excluded_whole(const std::string& absolute) {
  const config::TableConfiguration in_force = configurations_.of_folder(absolute);
  const config::Configuration* const configuration = in_force.configuration;
  if (configuration == nullptr || in_force.error != nullptr || !configuration->top.exclude) {
    return false;
  }
  const std::optional<std::string> path = config::path_under(absolute, configuration->folder);
  if (!path) return false;
  const std::vector<config::Glob>& exclude = *configuration->top.exclude;
  return std::any_of(exclude.begin(), exclude.end(),
                     [&](const config::Glob& glob) { return glob.matches_itself(*path, true); });
}

bool FolderWalk::ignored(const std::string& absolute, bool folder) const {
  // The deepest file decides first; .git/info/exclude, the first level,
  // last of all.
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    const std::optional<std::string> path = config::path_under(absolute, level->folder);
    if (!path) continue;
    if (const std::optional<bool> verdict = level->rules.verdict(*path, folder)) return *verdict;
  }
  return false;
}

std::optional<FolderFault> FolderWalk::walk(const std::string& name, const std::string& absolute,
                                            std::vector<std::string>& tables) {
  const config::TableConfiguration in_force = configurations_.of_folder(absolute);
  if (in_force.error != nullptr) return fault_of(*in_force.error);
  const std::string set_it = ": set include = [\"*.hex\"] (say) in ";
  if (in_force.configuration == nullptr) {
    return FolderFault{name, no_include + set_it + "a hextab.toml in it or above it", true};
  }
  if (!in_force.configuration->top.include) {
    return FolderFault{name, no_include + set_it + in_force.configuration->file, true};
  }
  levels_.clear();
  found_.clear();
  if (const std::optional<std::string> root = configurations_.repository_of(absolute)) {
    add_rules(*root, config::in_folder(*root, ".git/info/exclude"));
    // The files of the folders above the one given, from the root down;
    // its own and those below it are read as the walk lists them.
    std::vector<std::string> above;
    for (std::optional<std::string> folder = config::parent_of(absolute);
         folder && config::path_under(absolute, *root); folder = config::parent_of(*folder)) {
      above.push_back(*folder);
      if (*folder == *root) break;
    }
    for (auto folder = above.rbegin(); folder != above.rend(); ++folder) {
      add_rules(*folder, config::in_folder(*folder, ".gitignore"));
    }
  }
  if (std::optional<FolderFault> fault = walk_folder(name, absolute, "")) return fault;
  // In byte order of the path: '/' sorts as the byte it is, as git sorts.
  std::sort(found_.begin(), found_.end());
  for (std::string& path : found_) {
    if (backslash_) std::replace(path.begin(), path.end(), '/', '\\');
    tables.push_back(joined(name, path));
  }
  return std::nullopt;
}

std::optional<FolderFault> FolderWalk::walk_folder(const std::string& opened,
                                                   const std::string& absolute,
                                                   const std::string& relative) {
  std::vector<platform::FolderEntry> entries;
  if (const int error = platform::list_folder(opened.c_str(), entries)) {
    return FolderFault{opened, std::strerror(error)};
  }
  const std::size_t levels = levels_.size();
  const bool has_rules =
      std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.kind == platform::EntryKind::file && entry.name == ".gitignore";
      });
  if (has_rules) add_rules(absolute, config::in_folder(absolute, ".gitignore"));
  const config::TableConfiguration in_force = configurations_.of_folder(absolute);
  if (in_force.error != nullptr) return fault_of(*in_force.error);
  const config::Configuration* const configuration = in_force.configuration;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.kind == platform::EntryKind::other) continue;
    const bool folder = entry.kind == platform::EntryKind::folder;
    if (folder && entry.name.starts_with('.')) continue;
    const std::string entry_absolute = config::in_folder(absolute, entry.name);
    if (ignored(entry_absolute, folder)) continue;
    const std::string entry_relative = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (folder) {
      if (excluded_whole(entry_absolute)) continue;
      if (std::optional<FolderFault> fault =
              walk_folder(joined(opened, entry.name), entry_absolute, entry_relative)) {
        return fault;
      }
      continue;
    }
    if (configuration == nullptr || !configuration->top.include) continue;
    const std::optional<std::string> path =
        config::path_under(entry_absolute, configuration->folder);
    // The test of --force-exclude: include and exclude, and no hextab.toml.
    if (!path || config::leaves_out(*configuration, path)) continue;
    found_.push_back(entry_relative);
  }
  levels_.resize(levels);
  return std::nullopt;
}

}  // namespace

std::optional<FolderFault> expand_folders(std::vector<std::string>& names,
                                          config::Configurations& configurations,
                                          config::FileSystem& files, bool& any_folder) {
  const bool backslash = platform::backslash_separates_names();
  std::string current;
  std::vector<std::string> expanded;
  FolderWalk walk(configurations, files, backslash);
  any_folder = false;
  for (std::string& name : names) {
    if (name == "-" || !platform::is_folder(name.c_str())) {
      expanded.push_back(std::move(name));
      continue;
    }
    if (!any_folder) current = platform::current_folder();
    any_folder = true;
    const std::string absolute = config::absolute_name(name, current, backslash);
    if (std::optional<FolderFault> fault = walk.walk(name, absolute, expanded)) return fault;
  }
  names = std::move(expanded);
  return std::nullopt;
}

std::optional<FolderFault> isolated_folder(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name != "-" && platform::is_folder(name.c_str())) {
      return FolderFault{name, std::string(no_include) + ": --isolated reads no hextab.toml", true};
    }
  }
  return std::nullopt;
}

}  // namespace hextab::check_program
