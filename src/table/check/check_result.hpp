// What a check of a table counts and decides, beside its findings.
#pragma once

#include <cstdint>

namespace hextab {

struct CheckResult {
  // The bytes the converter writes for this table: 0 when it refuses it.
  std::uint64_t bytes = 0;
  bool too_long = false;
  int read_error = 0;  // errno of a failed read; the findings stop where it failed
  std::uint64_t warnings = 0;
  std::uint64_t notes = 0;
  // The bytes that the words were found to give: equal to `bytes` whenever
  // the table is not too long (a cross-check of the two passes).
  std::uint64_t bytes_from_words = 0;
};

}  // namespace hextab
