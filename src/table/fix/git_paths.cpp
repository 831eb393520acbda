/*
 * Handles names purely as text, without asking the file system, so links are not followed. To
 * place a name in a folder, both are cut into a root and resolved parts, a name without a full
 * root is first completed from the folder, and the parts are then compared one by one. Quoting for
 * a header is separate and works byte by byte.
 */
#include "table/fix/git_paths.hpp"

#include <algorithm>
#include <vector>

namespace hextab {
namespace {

// A name cut into its root ("/", "C:", "" for a relative name) and its
// parts, "." and ".." resolved.
struct SplitName {
  std::string root;
  std::vector<std::string> parts;
};

SplitName split_name(std::string_view name, bool backslashes) {
  SplitName split;
  const auto separates = [&](char c) { return c == '/' || (backslashes && c == '\\'); };
  if (backslashes && name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    // Clearing 0x20 makes the ASCII letter upper case. "c:\t" ends up with the root "C:/", but
    // "c:t" with only "C:".
    split.root = {static_cast<char>(name[0] & ~0x20), ':'};
    name.remove_prefix(2);
  }
  if (!name.empty() && separates(name[0])) split.root += '/';
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = at;
    while (end < name.size() && !separates(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    if (part == "..") {
      // A ".." with nothing before it is dropped, even in a relative name, so such a name has to
      // be joined to the folder before its parts count.
      if (!split.parts.empty()) split.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      split.parts.emplace_back(part);
    }
    at = end + 1;
  }
  return split;
}

// With `any_case` only ASCII letters are folded; other bytes must match exactly.
bool same_part(std::string_view a, std::string_view b, bool any_case) {
  if (!any_case) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::optional<std::string> path_in_folder(std::string_view name, std::string_view folder,
                                          bool backslashes) {
  const SplitName base = split_name(folder, backslashes);
  SplitName full = split_name(name, backslashes);
  const std::string_view drive = std::string_view(base.root).substr(0, base.root.find('/'));
  // Checked first, as back() below needs a root that is not empty.
  if (full.root.empty()) {
    full = split_name(std::string(folder) + "/" + std::string(name), backslashes);
  } else if (full.root == "/" && !drive.empty()) {
    // From the root of the folder's drive.
    full = split_name(std::string(drive) + std::string(name), backslashes);
  } else if (full.root.back() == ':') {
    // From the current folder of that drive: only the folder's own is known.
    if (!same_part(full.root, drive, true)) return std::nullopt;
    full = split_name(std::string(folder) + "/" + std::string(name.substr(2)), backslashes);
  }
  // A name inside the folder has more parts than it; this also keeps the index into full.parts
  // below within range.
  if (!same_part(full.root, base.root, backslashes) || full.parts.size() <= base.parts.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < base.parts.size(); ++i) {
    if (!same_part(full.parts[i], base.parts[i], backslashes)) return std::nullopt;
  }
  // Spelled as in the name, not as in the folder: with `backslashes`, "c:\work\T\x" in "C:\Work"
  // gives "T/x".
  std::string path;
  for (std::size_t i = base.parts.size(); i < full.parts.size(); ++i) {
    if (!path.empty()) path += '/';
    path += full.parts[i];
  }
  return path;
}

std::string diff_path(std::string_view prefix, std::string_view name, bool in_git_line) {
  std::string path(prefix);
  path.append(name);
  bool quote = false;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') quote = true;
  }
  // A name with a space ends in a tab, which tells patch where it ends.
  if (!quote) return path.find(' ') == std::string::npos || in_git_line ? path : path + "\t";
  std::string quoted = "\"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          // Three octal digits each time, so that a digit that follows in the name is not read as
          // part of the escape: 0xC3 gives \303.
          quoted += '\\';
          quoted += static_cast<char>('0' + (byte >> 6));
          quoted += static_cast<char>('0' + ((byte >> 3) & 7));
          quoted += static_cast<char>('0' + (byte & 7));
        } else {
          quoted += c;
        }
    }
  }
  // The closing quote marks the end, so no tab is added here even for a name with a space.
  return quoted + "\"";
}

}  // namespace hextab
