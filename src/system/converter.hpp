// One run of hextab: read the whole table, then write its bytes under the
// output name.
#pragma once

#include "system/output_file.hpp"

namespace hextab {

enum class Outcome {
  converted,
  too_long,  // the table needs more than max_line_reads line reads
  failed,    // a system call failed; see RunResult::failure
};

struct RunResult {
  Outcome outcome = Outcome::converted;
  Failure failure;
  // Whether the output name leads to the process's standard output, where a
  // message on standard output would land among the bytes.
  bool output_is_standard_output = false;
};

// Whether two names are one name to the tool: equal once 'A' to 'Z' are
// folded to lower case (every other byte compared as it is, so on Windows,
// where names are UTF-8, every other UTF-16 unit), and naming the same
// existing file.
bool names_match(const char* first, const char* second);

// Converts the table `table_name` into `output_name`. Nothing under the
// output name changes unless the run succeeds; the table is closed before the
// output is replaced, so both may be the same file.
RunResult convert_table(const char* table_name, const char* output_name);

}  // namespace hextab
