// Which findings a report shows and counts, by code (--select, --ignore):
// those selected, or every one when none is, less those ignored; and those
// kept, whatever the two say, some only where their words give bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hextab {

class CodeChoice {
 public:
  // Each adds the codes of a comma-separated list. Returns the first word
  // of the list that is no finding's code, or nothing when each is one.
  std::optional<std::string> select(std::string_view list);
  std::optional<std::string> ignore(std::string_view list);
  std::optional<std::string> keep(std::string_view list);
  // Kept only where the finding's words give bytes (Finding::gives_bytes).
  std::optional<std::string> keep_giving_bytes(std::string_view list);

  bool chosen(std::string_view code, bool gives_bytes = false) const;
  // Whether --ignore named `code`.
  bool ignores(std::string_view code) const;

 private:
  std::vector<std::string_view> selected_;
  std::vector<std::string_view> ignored_;
  std::vector<std::string_view> kept_;
  std::vector<std::string_view> kept_giving_bytes_;
};

}  // namespace hextab
