// Git's rules for a table's name in a diff: how it is quoted, and how it is
// made relative to the folder that the diff applies in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hextab {

// A name as git writes it in a diff header after its prefix: as it is (with
// a tab after it when it holds a space, unless `in_git_line`, the
// "diff --git" line), or in double quotes with C escapes.
std::string diff_path(std::string_view prefix, std::string_view name, bool in_git_line = false);

// A name as git writes it in a diff: relative to `folder` (an absolute name,
// the current folder), with ".", ".." and doubled separators resolved, and
// parts joined by '/'; with `backslashes` (Windows), a backslash separates
// parts too, a drive letter leads an absolute name, and letter case does
// not tell folders apart. Nothing for a name that leads outside `folder`,
// or to it: no diff there can apply.
std::optional<std::string> path_in_folder(std::string_view name, std::string_view folder,
                                          bool backslashes);

}  // namespace hextab
