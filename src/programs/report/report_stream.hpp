// Where hextab-check's report goes: standard output or standard error, at a
// terminal or not, or held for a stream until the run may tell it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "programs/report/run_totals.hpp"
#include "programs/report/whole_lines.hpp"

namespace hextab {

// Where the report goes, with the first failed write kept: a failed write is
// never success. At a terminal each line goes through write_to_terminal, so
// that a Windows console shows any name as the text it is; elsewhere the
// lines go out in writes that end at the end of a put (see WholeLineWriter).
class ReportStream {
 public:
  explicit ReportStream(std::FILE* stream);
  ~ReportStream();
  // Lines for `later`, held until hand_over() puts them there: a report that
  // waits for the run to succeed.
  explicit ReportStream(ReportStream& later);
  // One piece of whole lines: a finding, with its source lines.
  void put(const std::string& lines);
  bool at_terminal() const { return at_terminal_; }
  // A name as the lines of this stream show it: as it is at a terminal,
  // which shows any name; elsewhere as the platform prints names.
  std::string shown_name(const std::string& name) const;
  // Writes what is held: before a line goes to the same stream another way.
  void flush() { writer_.flush(); }
  // Writes what is held; 0, or the errno value of the first write that failed.
  int close();
  // The lines held, to the stream they were held for, and what their
  // tables add up to with them.
  void hand_over();
  // What the tables reported here add up to: a report held for later counts
  // when its lines are told, and so only once.
  RunTotals& totals() { return totals_; }
  // `call` (a line on standard error, say) once the lines put before it
  // are written: now when nothing is held, else when they are handed over.
  void after_lines(std::function<void()> call);

 private:
  std::FILE* stream_ = nullptr;
  ReportStream* later_ = nullptr;
  // Lines, or a call to make once the lines before it are out.
  struct Held {
    std::string lines;
    std::function<void()> call;
  };
  std::vector<Held> held_;
  bool at_terminal_;
  WholeLineWriter writer_;
  RunTotals totals_;
  int error_ = 0;
};
}  // namespace hextab
