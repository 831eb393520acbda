/*
 * Adds up what tables report and words the sum. CodeCounts lays out a slot for each finding code
 * at the first add() and finds a slot by the code's place in finding_codes(); RunTotals merges
 * these counts along with its plain counters. The text functions leave out notes, unread tables
 * and fixable findings when there are none.
 */
#include "programs/report/run_totals.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

#include "table/check/finding_codes.hpp"
#include "table/count_of.hpp"

namespace hextab {

void CodeCounts::add(const char* code, std::uint64_t count, std::uint64_t fixable) {
  const std::span<const FindingCode> codes = finding_codes();
  if (counts_.empty()) {
    for (const FindingCode& entry : codes) counts_.push_back({.code = entry.code});
  }
  const FindingCode* const entry = finding_code_named(code);
  if (entry == nullptr) return;
  // The subtraction is an index only while `entry` points into the very array that finding_codes()
  // spans, whose order counts_ copies.
  CodeCount& counted = counts_[static_cast<std::size_t>(entry - codes.data())];
  counted.count += count;
  counted.fixable += fixable;
}

void CodeCounts::add(const CodeCounts& other) {
  for (const CodeCount& counted : other.counts_) {
    if (counted.count > 0) add(counted.code, counted.count, counted.fixable);
  }
}

std::vector<CodeCount> CodeCounts::sorted() const {
  std::vector<CodeCount> sorted;
  std::copy_if(counts_.begin(), counts_.end(), std::back_inserter(sorted),
               [](const CodeCount& counted) { return counted.count > 0; });
  // Equal counts fall back on the code, which makes the order the same from run to run. The codes
  // are compared as string_view because `<` on the pointers would compare addresses.
  std::sort(sorted.begin(), sorted.end(), [](const CodeCount& a, const CodeCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return std::string_view(a.code) < std::string_view(b.code);
  });
  return sorted;
}

void RunTotals::add(const RunTotals& other) {
  tables += other.tables;
  with_findings += other.with_findings;
  not_read += other.not_read;
  warnings += other.warnings;
  notes += other.notes;
  fixable += other.fixable;
  unsafe_fixable += other.unsafe_fixable;
  codes.add(other.codes);
  // One part that was fixing makes the whole sum say "not fixed".
  fixing = fixing || other.fixing;
}

// For example, 3 tables, 2 with findings, 1 not read, 5 warnings, no notes and 4 fixable end as "3
// tables, 2 with findings, 1 not read: 5 warnings, 4 fixable with --fix".
std::string RunTotals::text() const {
  std::string text =
      count_of(tables, "table", "tables") + ", " + std::to_string(with_findings) + " with findings";
  if (not_read > 0) {
    text += ", " + std::to_string(not_read) + (fixing ? " not fixed" : " not read");
  }
  text += ": " + count_of(warnings, "warning", "warnings");
  if (notes > 0) text += ", " + count_of(notes, "note", "notes");
  return text + fixable_text(fixable, unsafe_fixable);
}

std::string fixable_text(std::uint64_t fixable, std::uint64_t unsafe_fixable) {
  // With nothing for --fix alone, the text names both options, since "more" would have no first
  // number to refer to.
  if (fixable == 0) {
    return unsafe_fixable > 0
               ? ", " + std::to_string(unsafe_fixable) + " fixable with --fix --unsafe-fixes"
               : "";
  }
  return ", " + std::to_string(fixable) + " fixable with --fix" +
         (unsafe_fixable > 0 ? " (" + std::to_string(unsafe_fixable) + " more with --unsafe-fixes)"
                             : "");
}

}  // namespace hextab
