/*
 * Sends whole lines to a C stream or holds them for another ReportStream. When later_ is set,
 * put() and after_lines() only append to held_, and hand_over() replays that list in order;
 * otherwise lines go out at once or through writer_.
 */
#include "programs/report/report_stream.hpp"

#include <cerrno>

#include "system/platform.hpp"

namespace hextab {

ReportStream::ReportStream(std::FILE* stream)
    : stream_(stream),
      at_terminal_(platform::is_terminal(stream)),
      writer_([stream](std::string_view lines) { return platform::write_lines(stream, lines); },
              platform::line_end_bytes()) {}

// at_terminal_ is copied so that shown_name() already gives names as the later stream shows them.
// Lines never handed over are dropped with this object.
ReportStream::ReportStream(ReportStream& later)
    : later_(&later),
      at_terminal_(later.at_terminal_),
      writer_([](std::string_view) { return 0; }) {}

ReportStream::~ReportStream() {
  writer_.flush();
}

void ReportStream::hand_over() {
  for (Held& held : held_) {
    if (held.call) {
      later_->after_lines(std::move(held.call));
    } else {
      later_->put(held.lines);
    }
  }
  // Emptying the list and the totals keeps a second call from telling or counting anything twice.
  held_.clear();
  later_->totals_.add(totals_);
  totals_ = {};
}

void ReportStream::after_lines(std::function<void()> call) {
  if (later_ != nullptr) {
    held_.push_back({{}, std::move(call)});
    return;
  }
  flush();
  call();
}

void ReportStream::put(const std::string& lines) {
  if (later_ != nullptr) {
    held_.push_back({lines, {}});
    return;
  }
  if (at_terminal_) {
    // Lines still in writer_ must go out before a direct write, or they would appear after it.
    writer_.flush();
    if (platform::write_to_terminal(stream_, lines)) return;
  }
  writer_.put(lines);
}

int ReportStream::close() {
  if (later_ != nullptr) return 0;
  const int error = writer_.flush();
  if (std::fflush(stream_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  return error != 0 ? error : error_;
}

std::string ReportStream::shown_name(const std::string& name) const {
  return at_terminal_ ? name : platform::printable_name(name);
}

}  // namespace hextab
