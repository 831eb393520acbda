/*
 * Turns comma-separated lists into lists of codes and tests a finding's code against them.
 * Repeated calls add to a list.
 */
#include "programs/report/code_choice.hpp"

#include <algorithm>

#include "table/check/finding_codes.hpp"

namespace hextab {
namespace {

// The command-line lists of codes: comma-separated, each one a finding's.
std::optional<std::string> add_codes(std::string_view list, std::vector<std::string_view>& codes) {
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    const FindingCode* listed = finding_code_named(word);
    // Stops at the first unknown word; the codes before it have already been added and stay.
    if (listed == nullptr) return std::string(word);
    // Keeps a view of the found entry's code, not of `list`, so the caller's text need not outlive
    // the call.
    codes.emplace_back(listed->code);
    if (comma == std::string_view::npos) return std::nullopt;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<std::string> CodeChoice::select(std::string_view list) {
  return add_codes(list, selected_);
}

std::optional<std::string> CodeChoice::ignore(std::string_view list) {
  return add_codes(list, ignored_);
}

std::optional<std::string> CodeChoice::keep(std::string_view list) {
  return add_codes(list, kept_);
}

std::optional<std::string> CodeChoice::keep_giving_bytes(std::string_view list) {
  return add_codes(list, kept_giving_bytes_);
}

bool CodeChoice::chosen(std::string_view code, bool gives_bytes) const {
  const auto among = [&](const std::vector<std::string_view>& codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  // The kept lists come first and so overrule ignored_, which in turn overrules selected_: a code
  // both selected and ignored is chosen only if kept.
  if (among(kept_) || (gives_bytes && among(kept_giving_bytes_))) return true;
  return (selected_.empty() || among(selected_)) && !among(ignored_);
}

bool CodeChoice::ignores(std::string_view code) const {
  return std::find(ignored_.begin(), ignored_.end(), code) != ignored_.end();
}

}  // namespace hextab
