// Tables checked side by side, on the machine's cores: each table's report
// made whole in memory by a small pool of threads, and handed to the run's
// report in the order of the tables as soon as those before it are out. No
// more than a few tables a thread are ahead of the report at any time, so
// that a run over ten thousand tables holds the reports of a few dozen.
#pragma once

#include <cstddef>

#include "programs/check/check_program.hpp"

namespace hextab::check_program {

// The threads that report_side_by_side would take for `tables` tables: 1
// when the machine has one core or there is one table.
std::size_t threads_for(std::size_t tables);

// report_on_each_table's loop for more than one thread: `one_table` for
// each table of `options` on `threads` threads, each with a writer of its
// own (ReportWriter::writer_for_table) and its lines held, including those
// it says on standard error (complain_about), until they go to `out` in
// order. Returns the highest status of any table. What a table's thread
// throws is thrown here, when its report is next.
int report_side_by_side(ReportStream& out, const Options& options, TableMode one_table,
                        std::size_t threads);

}  // namespace hextab::check_program
