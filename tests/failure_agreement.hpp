// The checker, the fixer and the converter on one table file whose reading
// fails, and beside sinks that throw: a read that fails where the converter
// reads is reported, never taken for the end of the table (so that -o
// commits nothing and --fix leaves the table); an output or a finding sink
// that throws, on the calling thread or on the second one (the check beside
// the conversion, the background output), ends the run with what it threw,
// the threads let go. Shared by the unit test and the checker's fuzz target;
// plain C++, no test framework.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "check_agreement.hpp"
#include "fix_agreement.hpp"
#include "pipeline_check.hpp"
#include "programs/check/background_output.hpp"
#include "table/check/table_check.hpp"
#include "table/fix/table_fix.hpp"
#include "table/read/converter_stream.hpp"

namespace hextab::testing {

// Hands out `bytes` in reads of 1 to `max_read` bytes (0: as asked), and
// fails with EIO once `good` bytes have gone out, in place of the read that
// would go past them (or end the table).
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::span<const std::uint8_t> bytes, std::size_t good, std::size_t max_read,
                std::uint64_t seed)
      : bytes_(bytes), good_(std::min(good, bytes.size())), max_read_(max_read), random_(seed) {}
  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    if (at_ == good_) {
      ++failures_;
      return {0, EIO};
    }
    const std::size_t want = max_read_ == 0 ? capacity : 1 + random_.below(max_read_);
    const std::size_t count = std::min({capacity, want, good_ - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return {count, 0};
  }
  // How many reads failed: the error was met.
  int failures() const { return failures_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t good_;
  std::size_t max_read_;
  Random random_;
  std::size_t at_ = 0;
  int failures_ = 0;
};

// Throws std::bad_alloc from room() once it has taken `bytes` bytes.
class ThrowingSink final : public ByteSink {
 public:
  explicit ThrowingSink(std::size_t bytes) : left_(bytes) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    std::copy_n(bytes, size, room(size));
    add(size);
  }
  std::uint8_t* room(std::size_t size) override {
    if (size > left_) throw std::bad_alloc();
    if (room_.size() < size) room_.resize(size);
    return room_.data();
  }
  void add(std::size_t size) override { left_ -= std::min(size, left_); }

 private:
  std::size_t left_;
  std::vector<std::uint8_t> room_;
};

// Throws std::bad_alloc on finding number `throw_at` (from 0).
class ThrowingFindings final : public FindingSink {
 public:
  explicit ThrowingFindings(std::uint64_t throw_at) : left_(throw_at) {}
  void found(const Finding&) override {
    if (left_-- == 0) throw std::bad_alloc();
  }

 private:
  std::uint64_t left_;
};

// The first way a run with a failing read or a throwing sink goes wrong on
// `file`, or "". Where it fails and how the check goes beside the
// conversion are drawn from `random`; `threaded`: the check and the output
// go on second threads, from a point `random` picks, else on the calling
// thread alone.
inline std::string first_failure_difference(std::span<const std::uint8_t> file, Random& random,
                                            bool threaded) {
  const std::size_t good = random.below(file.size() + 1);
  const std::size_t max_read = random.one_in(2) ? 0 : 1 + random.below(300);
  const std::size_t block = 1 + random.below(200);
  const std::uint64_t read_seed = random.next();
  const std::uint64_t direct = !threaded          ? std::numeric_limits<std::uint64_t>::max()
                               : random.one_in(2) ? 0
                                                  : random.below(file.size() + 1);
  const auto background_direct =
      static_cast<std::size_t>(std::min<std::uint64_t>(direct, SIZE_MAX));
  const std::size_t batch = random.below(64);
  const std::string where =
      "blocks of " + std::to_string(block) + ", reads of " +
      (max_read == 0 ? std::string("any length") : "1 to " + std::to_string(max_read) + " bytes") +
      ", failing after " + std::to_string(good) + " bytes, checked " +
      (direct >= file.size() ? std::string("on the calling thread")
                             : "beside after " + std::to_string(direct)) +
      ": ";
  // The converter reads to the first Ctrl-Z, and at most the rest of its block.
  const std::size_t ctrl_z =
      static_cast<std::size_t>(std::find(file.begin(), file.end(), 0x1A) - file.begin());
  const bool read_by_converter = good <= ctrl_z;

  {
    FailingSource source(file, good, max_read, read_seed);
    ExactSink sink;
    const StreamResult got = convert_stream(source, sink, block);
    if (read_by_converter ? got.read_error != EIO
                          : got.read_error != (source.failures() > 0 ? EIO : 0)) {
      return where + "convert_stream says read error " + std::to_string(got.read_error);
    }
  }
  for (const bool with_output : {false, true}) {
    FailingSource source(file, good, max_read, read_seed);
    FindingList findings;
    ExactSink sink;
    BackgroundOutput background(sink, background_direct);
    const CheckResult got = with_output
                                ? check_table(source, findings, background, block, direct, batch)
                                : check_table(source, findings, block);
    background.finish();
    // Past the Ctrl-Z the check reads only as far as it must, and a failure
    // there is no part of the table.
    if (read_by_converter ? got.read_error != EIO : got.read_error != 0 && got.read_error != EIO) {
      return where + "check_table" + (with_output ? " with an output" : "") + " says read error " +
             std::to_string(got.read_error);
    }
    if (got.read_error != 0 && (got.bytes != 0 || got.too_long)) {
      return where + "check_table gives a result after its read failed";
    }
  }
  {
    FailingSource source(file, good, max_read, read_seed);
    ExactSink fixed;
    FixList fixes;
    const FixResult got = fix_table(source, fixed, fixes, nullptr, block);
    // The fixer reads every byte: what follows a Ctrl-Z is kept too.
    if (got.read_error != EIO) {
      return where + "fix_table says read error " + std::to_string(got.read_error);
    }
  }

  // Sinks that throw: the full run says how far they are reached.
  const CheckRun full = run_check(file, Feed{block, 0, 0});
  const reference::Conversion want = reference::convert(file);
  {
    const std::size_t throw_after = random.below(want.bytes.size() + 1);
    MemorySource source(file);
    FindingList findings;
    ThrowingSink output(throw_after);
    BackgroundOutput background(output, background_direct);
    bool threw = false;
    try {
      check_table(source, findings, background, block, direct, batch);
      background.finish();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // The bytes that the converter writes are at least the reference's.
    if (!threw && throw_after < want.bytes.size()) {
      return where + "an output that throws after " + std::to_string(throw_after) +
             " bytes did not stop the check, which writes " + std::to_string(want.bytes.size());
    }
  }
  {
    const std::uint64_t throw_at = random.below(full.findings.size() + 1);
    MemorySource source(file);
    ThrowingFindings findings(throw_at);
    ExactSink sink;
    bool threw = false;
    try {
      check_table(source, findings, sink, block, direct, batch);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (threw != (throw_at < full.findings.size())) {
      return where + "findings that throw at number " + std::to_string(throw_at) + " of " +
             std::to_string(full.findings.size()) + (threw ? " threw" : " did not throw");
    }
  }
  return {};
}

}  // namespace hextab::testing
