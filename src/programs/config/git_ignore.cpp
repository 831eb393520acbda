#include "programs/config/git_ignore.hpp"

namespace hextab::config {
namespace {

// The line without the spaces at its end that no '\' keeps.
std::string_view without_end_spaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    // Kept by an odd run of backslashes before it.
    std::size_t backslashes = 0;
    while (backslashes < end - 1 && line[end - 2 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) break;
    --end;
  }
  return line.substr(0, end);
}

}  // namespace

IgnoreRules IgnoreRules::parse(std::string_view text) {
  IgnoreRules rules;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = without_end_spaces(line);
    if (line.empty() || line.front() == '#') continue;
    bool taken_back = false;
    if (line.front() == '!') {
      taken_back = true;
      line.remove_prefix(1);
    }
    std::string why;
    std::optional<Glob> glob = Glob::parse(line, why);
    if (!glob) continue;
    Rule rule{std::move(*glob), taken_back, std::nullopt};
    // "dir/**" names all that is inside the folder, never the folder
    // itself: the path "dir" (anchored, as the whole line is) is left out.
    if (line.size() > 3 && line.ends_with("/**")) {
      std::string folder(line.substr(0, line.size() - 3));
      if (!folder.starts_with('/')) folder.insert(0, "/");
      rule.not_itself = Glob::parse(folder, why);
    }
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

std::optional<bool> IgnoreRules::verdict(std::string_view path, bool folder) const {
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (!rule->glob.matches_itself(path, folder)) continue;
    if (rule->not_itself && rule->not_itself->matches_itself(path, true)) continue;
    return !rule->taken_back;
  }
  return std::nullopt;
}

}  // namespace hextab::config
