// What the tables of a run add up to: the total line after several tables,
// and the count of each code that --statistics prints. A table's report adds
// its counts where it ends (TableReport::summary), the run counts each table
// it was given and each it could not read, and the report says the sum once
// the last table is told (put_totals, check_report.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hextab {

// The findings of one code, and how many of them --fix mends.
struct CodeCount {
  const char* code = "";
  std::uint64_t count = 0;
  std::uint64_t fixable = 0;
};

// How many findings of each code: for --statistics.
class CodeCounts {
 public:
  // `code` must be a finding's code (finding_codes.hpp).
  void add(const char* code, std::uint64_t count, std::uint64_t fixable);
  void add(const CodeCounts& other);
  // The codes that have findings, the most first, then by code.
  std::vector<CodeCount> sorted() const;

 private:
  std::vector<CodeCount> counts_;  // in the order of finding_codes(), once any is added
};

struct RunTotals {
  std::uint64_t tables = 0;         // every table the run was given, read or not
  std::uint64_t with_findings = 0;  // of those, the ones with a warning or a note
  std::uint64_t not_read = 0;       // the ones that could not be read (or fixed), and have none
  std::uint64_t warnings = 0;
  std::uint64_t notes = 0;
  // Of the findings, the ones --fix mends, and apart from them the more it
  // would mend with --unsafe-fixes, which it was not given.
  std::uint64_t fixable = 0;
  std::uint64_t unsafe_fixable = 0;
  CodeCounts codes;  // counted only for --statistics
  // The tables are --fix's: one in trouble is left as it was, "not fixed".
  bool fixing = false;

  void add(const RunTotals& other);
  // "N tables, N with findings[, N not read]: N warnings[, N notes][, N
  // fixable with --fix]", counts as the summary of a table writes them.
  std::string text() const;
};

// The end of a summary or a total that says how many findings are fixable:
// ", 4 fixable with --fix (70 more with --unsafe-fixes)", ", 70 fixable
// with --fix --unsafe-fixes", or nothing when none is.
std::string fixable_text(std::uint64_t fixable, std::uint64_t unsafe_fixable);

}  // namespace hextab
