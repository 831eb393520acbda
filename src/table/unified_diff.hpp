// The fixes of a table as a unified diff, as git writes one: `--- a/NAME`,
// `+++ b/NAME`, then hunks with three lines of context, hunks whose context
// would meet merged into one. `patch -p1` and `git apply` take it. Written as
// the lines stream past; only the hunk being built is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "table/byte_sink.hpp"
#include "table/table_fix.hpp"

namespace hextab {

class UnifiedDiff final : public LineObserver {
 public:
  static constexpr std::size_t default_context = 3;

  // `name`: the table's name as the diff shows it after a/ and b/ (quoted
  // as git quotes names when it holds a quote, a backslash, a control byte
  // or a byte above 0x7F).
  UnifiedDiff(std::string_view name, ByteSink& out, std::size_t context = default_context);

  void line(std::string_view old_line, std::string_view new_text) override;
  // As git says it of a file whose every byte changes this way: "Binary
  // files a/NAME and b/NAME differ".
  void reencoded() override;
  // Writes the last hunk. Nothing at all is written for a table that has no
  // change.
  void finish();

  bool changed() const { return changed_; }

 private:
  void add_line(std::string& body, char mark, std::string_view line);
  // A run of changed lines goes in as git writes it: its old lines, then its
  // new ones.
  void end_change();
  void close_hunk();
  void put(std::string_view text);

  std::string name_;
  ByteSink& out_;
  std::size_t context_;
  std::deque<std::string> before_;  // the unchanged lines just seen, outside a hunk
  std::uint64_t old_line_ = 1;      // the number of the next line of each side
  std::uint64_t new_line_ = 1;
  bool changed_ = false;
  bool in_hunk_ = false;
  std::uint64_t old_start_ = 0;
  std::uint64_t new_start_ = 0;
  std::uint64_t old_count_ = 0;
  std::uint64_t new_count_ = 0;
  std::string body_;
  std::string added_;  // the new lines of the change going on
  std::size_t unchanged_since_change_ = 0;
  std::size_t body_at_context_end_ = 0;  // the body's size after `context` unchanged lines
};

// A name as git writes it in a diff header after its prefix: as it is (with
// a tab after it when it holds a space), or in double quotes with C escapes.
std::string diff_path(std::string_view prefix, std::string_view name);

}  // namespace hextab
