// hextab-check's modes, a file each, as the main dispatches to them: each
// takes the options as parsed (the terminal form settled for standard
// output) and returns the exit status.
#pragma once

#include "programs/check/check_program.hpp"

namespace hextab::check_program {

// The check of every table (check_mode.cpp).
int check_tables(const Options& options);

// -o: the strict conversion of the one table (output_mode.cpp).
int convert_table(const Options& options);

// --fix: every table rewritten with its fixes, then checked (fix_mode.cpp).
int fix_tables(const Options& options);

// --diff: the fixes of every table as one unified diff (diff_mode.cpp).
int diff_tables(const Options& options);

}  // namespace hextab::check_program
