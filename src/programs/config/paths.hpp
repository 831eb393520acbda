// Names of folders and files as the search for hextab.toml walks them:
// absolute, with '.' and '..' taken out by their text, and '/' between the
// parts (on Windows too, where a backslash also separates them on the way
// in). A root is "/", on Windows also "C:/" or "//server/share/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hextab::config {

// The folder that holds the file `name`, given from `current` (the current
// folder, absolute): "" when `current` is "" and `name` is relative.
std::string folder_of(std::string_view name, std::string_view current, bool backslash);

// `name`, absolute, from `current`, as folder_of takes it.
std::string absolute_name(std::string_view name, std::string_view current, bool backslash);

// The folder above `folder`, or nothing at a root.
std::optional<std::string> parent_of(std::string_view folder);

// `name` in `folder`.
std::string in_folder(std::string_view folder, std::string_view name);

// `path` from `folder` ("sub/t.hex"), when it lies under it; else nothing.
std::optional<std::string> path_under(std::string_view path, std::string_view folder);

// `path` as a message shows it: from `current` when it lies under it, with
// backslashes on Windows.
std::string shown_name(std::string_view path, std::string_view current, bool backslash);

}  // namespace hextab::config
