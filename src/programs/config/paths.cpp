#include "programs/config/paths.hpp"

#include <vector>

namespace hextab::config {
namespace {

bool is_separator(char c, bool backslash) {
  return c == '/' || (backslash && c == '\\');
}

// How long the root at the start of `name` is ("/", and with
// `windows_roots` "C:/" and "//server/share/"; with `backslash` their
// backslash forms too): 0 for a relative name.
std::size_t root_length(std::string_view name, bool backslash, bool windows_roots) {
  if (windows_roots) {
    const bool drive = name.size() >= 3 && name[1] == ':' && is_separator(name[2], backslash) &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive) return 3;
    if (name.size() >= 2 && is_separator(name[0], backslash) && is_separator(name[1], backslash)) {
      // A share: the server's name and the share's are both of its root.
      std::size_t at = 2;
      for (int part = 0; part < 2 && at < name.size(); ++part) {
        while (at < name.size() && !is_separator(name[at], backslash)) ++at;
        if (at < name.size()) ++at;
      }
      return at;
    }
  }
  return !name.empty() && is_separator(name[0], backslash) ? 1 : 0;
}

// The root of a name as normal() leaves it, where only '/' separates.
std::size_t normal_root_length(std::string_view name) {
  return root_length(name, false, true);
}

// `name` with its root as '/'s and its parts after it, '.' dropped and
// '..' taking the part before it (never the root).
std::string normal(std::string_view name, bool backslash) {
  const std::size_t root = root_length(name, backslash, backslash);
  std::string normalised;
  for (const char c : name.substr(0, root)) normalised += is_separator(c, backslash) ? '/' : c;
  std::vector<std::string_view> parts;
  for (std::size_t start = root; start <= name.size();) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end], backslash)) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normalised += '/';
    normalised += parts[i];
  }
  return normalised;
}

}  // namespace

std::string absolute_name(std::string_view name, std::string_view current, bool backslash) {
  const std::size_t root = root_length(name, backslash, backslash);
  if (root > 0) {
    // On Windows "\t.hex" is of the current drive.
    if (backslash && root == 1 && current.size() >= 2 && current[1] == ':') {
      return normal(std::string(current.substr(0, 2)) + std::string(name), backslash);
    }
    return normal(name, backslash);
  }
  if (current.empty()) return {};
  return normal(std::string(current) + "/" + std::string(name), backslash);
}

std::string folder_of(std::string_view name, std::string_view current, bool backslash) {
  const std::string absolute = absolute_name(name, current, backslash);
  if (absolute.empty()) return {};
  return std::string(parent_of(absolute).value_or(absolute));
}

std::optional<std::string> parent_of(std::string_view folder) {
  const std::size_t root = normal_root_length(folder);
  if (root == 0 || folder.size() <= root) return std::nullopt;
  const std::size_t slash = folder.rfind('/');
  // "/a" is of "/", "C:/a" of "C:/": the root keeps its '/'.
  return std::string(folder.substr(0, slash < root ? root : slash));
}

std::string in_folder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

std::optional<std::string> path_under(std::string_view path, std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  const std::size_t prefix = folder.back() == '/' ? folder.size() : folder.size() + 1;
  if (path.size() <= prefix || !path.starts_with(folder) || path[prefix - 1] != '/') {
    return std::nullopt;
  }
  return std::string(path.substr(prefix));
}

std::string shown_name(std::string_view path, std::string_view current, bool backslash) {
  std::string shown = path_under(path, normal(current, backslash)).value_or(std::string(path));
  if (backslash) {
    for (char& c : shown) {
      if (c == '/') c = '\\';
    }
  }
  return shown;
}

}  // namespace hextab::config
