#include "programs/config/glob.hpp"

#include <algorithm>

namespace hextab::config {
namespace {

constexpr std::string_view any_parts = "**";

// Where the set that opens at `at` ('[') ends: just past its ']', or npos
// when it is not closed. A ']' first in the set (after a '!' or '^') is one
// of its characters, and '\' takes the next one as it is.
std::size_t end_of_set(std::string_view pattern, std::size_t at) {
  std::size_t p = at + 1;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) ++p;
  if (p < pattern.size() && pattern[p] == ']') ++p;
  for (; p < pattern.size(); ++p) {
    if (pattern[p] == '\\') {
      ++p;
    } else if (pattern[p] == ']') {
      return p + 1;
    }
  }
  return std::string_view::npos;
}

// Whether the set pattern[at, end) ('[' to ']') holds `c`.
bool set_holds(std::string_view pattern, std::size_t at, std::size_t end, char c) {
  std::size_t p = at + 1;
  const bool outside = pattern[p] == '!' || pattern[p] == '^';
  if (outside) ++p;
  bool held = false;
  // Its last ']' is at end - 1: every other ']' is one of its characters.
  while (p < end - 1) {
    if (pattern[p] == '\\') ++p;
    const char low = pattern[p++];
    char high = low;
    if (p + 1 < end - 1 && pattern[p] == '-') {
      p += pattern[p + 1] == '\\' ? std::size_t{2} : std::size_t{1};
      high = pattern[p++];
    }
    // As bytes: a UTF-8 name's bytes above 0x7F compare as they are ordered.
    const auto byte = [](char x) { return static_cast<unsigned char>(x); };
    if (byte(c) >= byte(low) && byte(c) <= byte(high)) held = true;
  }
  return held != outside;
}

// Whether the element of `pattern` at `p` (not '*') matches `c`; `next`
// receives where the element after it begins.
bool element_matches(std::string_view pattern, std::size_t p, char c, std::size_t& next) {
  switch (pattern[p]) {
    case '?':
      next = p + 1;
      return true;
    case '\\':
      next = p + 2;
      return pattern[p + 1] == c;
    case '[':
      next = end_of_set(pattern, p);
      return set_holds(pattern, p, next, c);
    default:
      next = p + 1;
      return pattern[p] == c;
  }
}

// One part of a path against one part of the pattern, '*' backing up to
// the last star only: it matches any run, so an earlier one never needs to
// take more.
bool part_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t after_star = std::string_view::npos;
  std::size_t star_took_to = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      after_star = p;
      star_took_to = n;
      continue;
    }
    std::size_t next = 0;
    if (p < pattern.size() && element_matches(pattern, p, name[n], next)) {
      p = next;
      ++n;
      continue;
    }
    if (after_star == std::string_view::npos) return false;
    p = after_star;
    n = ++star_took_to;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Why `part` is no part of a glob, or nothing when it is one.
std::optional<std::string> fault_of(std::string_view part) {
  for (std::size_t p = 0; p < part.size(); ++p) {
    if (part[p] == '\\') {
      if (p + 1 == part.size()) return std::string("a '\\' ends it, with nothing to escape");
      ++p;
    } else if (part[p] == '[') {
      const std::size_t end = end_of_set(part, p);
      if (end == std::string_view::npos) return std::string("a '[' is not closed by a ']'");
      p = end - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Glob> Glob::parse(std::string_view pattern, std::string& why) {
  Glob glob;
  glob.text_ = std::string(pattern);
  if (pattern.ends_with('/')) {
    glob.folders_only_ = true;
    pattern.remove_suffix(1);
  }
  const bool anchored = pattern.find('/') != std::string_view::npos;
  if (pattern.starts_with('/')) pattern.remove_prefix(1);
  if (pattern.empty()) {
    why = "it names no file";
    return std::nullopt;
  }
  // One allocation for the parts: a configuration's globs are read at
  // each start of hextab-check.
  glob.parts_.reserve(static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '/')) +
                      2);
  if (!anchored) glob.parts_.emplace_back(any_parts);
  while (!pattern.empty()) {
    const std::size_t slash = pattern.find('/');
    const std::string_view part = pattern.substr(0, slash);
    if (const std::optional<std::string> fault = fault_of(part)) {
      why = *fault;
      return std::nullopt;
    }
    // "a//b" is "a/b", as it is to the file system.
    if (!part.empty()) glob.parts_.emplace_back(part);
    pattern.remove_prefix(slash == std::string_view::npos ? pattern.size() : slash + 1);
  }
  return glob;
}

namespace {

// The parts of `path` between its '/'s.
std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  names.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1);
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash - start);
    if (!name.empty()) names.push_back(name);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

}  // namespace

bool Glob::matches(std::string_view path) const {
  // The parts of the path once, and the folders it lies in as the first
  // of them.
  const std::vector<std::string_view> names = names_of(path);
  for (std::size_t count = 1; count < names.size(); ++count) {
    if (matches_whole({names.data(), count})) return true;
  }
  return !folders_only_ && matches_whole(names);
}

bool Glob::matches_itself(std::string_view path, bool folder) const {
  return (folder || !folders_only_) && matches_whole(names_of(path));
}

// The parts of a path against the parts of the pattern, "**" backing up to
// the last "**" only, as '*' does within a part.
bool Glob::matches_whole(std::span<const std::string_view> names) const {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t after_any = std::string_view::npos;
  std::size_t any_took_to = 0;
  while (n < names.size()) {
    if (p < parts_.size() && parts_[p] == any_parts) {
      after_any = ++p;
      any_took_to = n;
      continue;
    }
    if (p < parts_.size() && part_matches(parts_[p], names[n])) {
      ++p;
      ++n;
      continue;
    }
    if (after_any == std::string_view::npos) return false;
    p = after_any;
    n = ++any_took_to;
  }
  while (p < parts_.size() && parts_[p] == any_parts) ++p;
  return p == parts_.size();
}

}  // namespace hextab::config
