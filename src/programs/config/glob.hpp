// The globs of a configuration file: which files under its folder a key
// names. Matched against a path relative to that folder, with '/' between
// its parts on every platform:
//   *      any run of characters within one part of the path
//   **     as a whole part, any number of parts (none too): **/*.hex
//   ?      one character other than '/'
//   [...]  one character of a set: [abc], [0-9], [!a-f] (or [^a-f]) for one
//          outside it; never '/'
//   \c     the character c itself
// A glob with no '/' but at its end names a file or folder of that name in
// any folder, as a .gitignore line does (*.hex); one with a '/' before its
// end is anchored at the configuration's folder (spd/*.hex, /boot.hex). A
// glob that matches a folder matches everything under it (vendor, spd/**),
// and one that ends in '/' matches folders only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hextab::config {

class Glob {
 public:
  // The glob of `pattern`, or nothing when it is not one; then `why` says
  // why (a '[' not closed, a '\' at the end, an empty pattern).
  static std::optional<Glob> parse(std::string_view pattern, std::string& why);

  // Whether `path` (relative, '/' between its parts) or one of the folders
  // it lies in is matched.
  bool matches(std::string_view path) const;

  // Whether `path` itself is matched, not for a folder it lies in: a file,
  // or a folder when `folder`. As git judges each name of a walk, which
  // does not enter a folder it ignores.
  bool matches_itself(std::string_view path, bool folder) const;

  const std::string& text() const { return text_; }

 private:
  bool matches_whole(std::span<const std::string_view> names) const;

  std::string text_;
  // The parts of the pattern between its '/'s, "**" for any number of
  // parts; a glob that matches in any folder begins with "**".
  std::vector<std::string> parts_;
  bool folders_only_ = false;
};

}  // namespace hextab::config
