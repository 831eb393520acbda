// The fixes of a table as a unified diff, as git writes one: `--- a/NAME`,
// `+++ b/NAME`, then hunks with three lines of context, hunks whose context
// would meet merged into one. `patch -p1` and `git apply` take it.
//
// Made in passes over the lines of the table, so that memory stays bounded
// whatever the table: the first pass finds where the hunks are and how long
// each is, the next writes them as the lines stream past. Only the ranges of
// up to `hunks_held` hunks are held at a time; a table with more takes one
// more pass for each such window. Nothing else is held but the new lines of
// a run of changed lines, which go out after its old ones, as git writes
// them, up to `longest_held_run` bytes (a longer run is written in parts,
// each its old lines and then its new ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/byte_sink.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab {

class UnifiedDiff final : public LineObserver {
 public:
  static constexpr std::size_t default_context = 3;
  static constexpr std::size_t default_hunks_held = std::size_t{1} << 16;
  static constexpr std::size_t longest_held_run = std::size_t{1} << 20;

  // `name`: the table's name as the diff shows it after a/ and b/ (quoted
  // as git quotes names when it holds a quote, a backslash, a control byte
  // or a byte above 0x7F).
  UnifiedDiff(std::string_view name, ByteSink& out, std::size_t context = default_context,
              std::size_t hunks_held = default_hunks_held);

  void line(std::string_view old_line, std::string_view new_text) override;
  void unchanged_part(std::string_view part, bool line_ends) override;
  // The table is UTF-16 and becomes ASCII: no hunk is written, and binary()
  // says so (see git_binary_patch).
  void reencoded() override;

  // Ends a pass over every line of the table: true when another pass is
  // needed, to write the hunks found. Nothing at all is written for a table
  // that has no change.
  bool end_of_pass();

  bool changed() const { return changed_; }
  bool binary() const { return binary_; }

 private:
  struct Hunk {
    std::uint64_t old_start = 0;
    std::uint64_t old_count = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_count = 0;
  };

  // Finding the hunks: from line `plan_from_` on, until `hunks_held_` are
  // found.
  void plan(bool unchanged, std::uint64_t new_lines);
  void close_planned();
  // Writing those of the pass before.
  void start_line(std::uint64_t number);
  void write_line(std::uint64_t number, char mark, std::string_view old_line,
                  std::string_view new_text);
  void write_part(std::uint64_t number, std::string_view part, bool line_ends);
  void end_line(std::uint64_t number);
  void add_line(char mark, std::string_view line);
  void put(std::string_view text);
  void put_added();

  std::string name_;
  ByteSink& out_;
  std::size_t context_;
  std::size_t hunks_held_;
  bool changed_ = false;
  bool binary_ = false;
  std::uint64_t old_line_ = 1;  // the number of the line coming, in the table
  bool in_part_ = false;        // an unchanged line coming in parts has begun

  // Planning.
  std::uint64_t plan_from_ = 1;  // 0: nothing more to find
  std::uint64_t planned_new_line_ = 1;
  std::vector<Hunk> planned_;
  bool planning_hunk_ = false;
  bool plan_full_ = false;
  Hunk hunk_;
  std::uint64_t before_ = 0;  // unchanged lines just seen outside a hunk, up to context
  std::uint64_t unchanged_since_change_ = 0;

  // Writing.
  std::vector<Hunk> writing_;
  std::size_t next_hunk_ = 0;
  bool header_written_ = false;
  std::string added_;  // the new lines of the change going on
};

}  // namespace hextab
