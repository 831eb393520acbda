// What git ignores, read as git reads it, without running git (it may be
// absent, and it is slow to start for each folder): the .gitignore files
// from the root of the repository down to a folder, and .git/info/exclude.
//
// A line is a glob (glob.hpp, whose rules are git's: no '/' but at its end
// names a name in any folder, a '/' before its end anchors it at the
// file's folder, a '/' at its end names folders only, "**" any number of
// folders); "!" before it takes back what an earlier line ignored, '#'
// begins a comment, "\!" and "\#" are those characters, and spaces at its
// end are dropped unless a '\' keeps one. Of the lines that match a name,
// the last decides; the file of the deepest folder that has one decides
// over those above it, and .git/info/exclude comes last. A folder that is
// ignored is not entered, so nothing under it can be taken back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/config/glob.hpp"

namespace hextab::config {

// The lines of one file, for the names under its folder.
class IgnoreRules {
 public:
  // The rules of `text`: a line that is no glob ('[' not closed) is passed
  // over, as git passes over what it cannot match.
  static IgnoreRules parse(std::string_view text);

  // Whether `path` (from the file's folder, '/' between the parts; a folder
  // when `folder`) is ignored (true), taken back (false), or not named.
  std::optional<bool> verdict(std::string_view path, bool folder) const;

  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    Glob glob;
    bool taken_back = false;         // a "!" line
    std::optional<Glob> not_itself;  // of "dir/**": the folder "dir" itself
  };
  std::vector<Rule> rules_;
};

}  // namespace hextab::config
