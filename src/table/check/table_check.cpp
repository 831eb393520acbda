#include "table/check/table_check.hpp"

#include <cassert>
#include <limits>
#include <span>
#include <vector>

#include "table/check/table_shape.hpp"
#include "table/check/text_walk.hpp"
#include "table/fix_limits.hpp"
#include "table/read/converter_stream.hpp"
#include "table/table_text.hpp"
#include "table/threads/observer_beside.hpp"

namespace hextab {
namespace {

using check::Explainer;
using check::only_separators;

// Counts the converted bytes on their way to `output`.
class CountedOutput final : public ByteSink {
 public:
  explicit CountedOutput(ByteSink& output) : output_(output) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    count += size;
    output_.write(bytes, size);
  }
  std::uint8_t* room(std::size_t size) override { return output_.room(size); }
  void add(std::size_t size) override {
    count += size;
    output_.add(size);
  }
  std::uint64_t count = 0;

 private:
  ByteSink& output_;
};

// Keeps none of the bytes, for a check alone.
class NoOutput final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t) override {}
  void add(std::size_t) override {}
};

// Keeps a copy of the table as it is read, while it may be UTF-16 text that
// its finding's fix converts: until its first bytes say that it is not, and
// up to one byte more than a table so converted.
class StoredCopy final : public ByteSource {
 public:
  explicit StoredCopy(ByteSource& table) : table_(table) {}

  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    const Result got = table_.read(buffer, capacity);
    if (keeping_) {
      if (got.error != 0) {
        drop();
      } else {
        keep({buffer, got.count});
      }
    }
    return got;
  }

  // Reads the rest of the table into the copy: the whole table as stored,
  // or nothing when it is too large or cannot be read.
  std::span<const std::uint8_t> whole() {
    std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
    while (keeping_) {
      const Result got = read(buffer.data(), buffer.size());
      if (got.error != 0 || got.count == 0) break;
    }
    utf_16_.settle();
    if (utf_16_.order() == Utf16Order::none) drop();
    return copy_;
  }

 private:
  void keep(std::span<const std::uint8_t> bytes) {
    utf_16_.take(bytes);
    if ((utf_16_.decided() && utf_16_.order() == Utf16Order::none) ||
        copy_.size() + bytes.size() > longest_utf16_table) {
      drop();
      return;
    }
    copy_.insert(copy_.end(), bytes.begin(), bytes.end());
  }
  void drop() {
    keeping_ = false;
    copy_ = {};
  }

  ByteSource& table_;
  bool keeping_ = true;
  Utf16Detector utf_16_;  // over the same stored bytes as the checker's
  std::vector<std::uint8_t> copy_;
};

}  // namespace

CheckResult check_table(ByteSource& table, FindingSink& findings, std::size_t block_size) {
  NoOutput nowhere;
  return check_table(table, findings, nowhere, block_size,
                     std::numeric_limits<std::uint64_t>::max());
}

CheckResult check_table(ByteSource& table, FindingSink& findings, ByteSink& output,
                        std::size_t block_size, std::uint64_t direct_bytes,
                        std::size_t batch_bytes) {
  CheckResult result;
  CountedOutput counter(output);
  // Read ahead as far as it says whether the file is a table at all.
  ShapeAhead ahead(table, block_size);
  const NoTable no_table = ahead.decide();
  StoredCopy stored(ahead);
  // The checker goes over each stretch of text as the converter does: beside
  // it, on a second thread, the stretch stays valid while the next one is
  // read, in the other block.
  const bool beside = direct_bytes != std::numeric_limits<std::uint64_t>::max();
  TextReader reader(stored, block_size, beside ? TextReader::Blocks::two : TextReader::Blocks::one);
  reader.note_crlf_line_ends();
  Explainer explainer(findings, result);
  explainer.walk().set_no_table(no_table);
  ObserverBeside observer(explainer, direct_bytes, batch_bytes);
  const StreamResult read = convert_stream(reader, counter, &observer);
  observer.finish();
  if (read.read_error != 0) {
    result.read_error = read.read_error;
    explainer.walk().stop();
    return result;
  }
  if (read.too_long) {
    explainer.keep_limit_line_on(reader.holding_cr(), stored);
    if (explainer.walk().is_utf_16()) explainer.walk().set_stored_table(stored.whole());
    result.too_long = true;
    explainer.walk().too_long();
    return result;
  }
  result.bytes = counter.count;
  // The reader stops at a Ctrl-Z: what follows it is read here, as far as
  // it tells whether more than separators follow and whether the start of
  // the table looks binary.
  const Explainer::AfterCtrlZ after = explainer.what_followed_ctrl_z();
  bool followed = after == Explainer::AfterCtrlZ::text;
  if (after != Explainer::AfterCtrlZ::no_ctrl_z) {
    std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
    // And as far as the line of the Ctrl-Z goes, which is kept whole.
    while (!followed || explainer.wants_start() || explainer.ctrl_z_line_goes_on()) {
      const ByteSource::Result got = stored.read(buffer.data(), buffer.size());
      if (got.error != 0 || got.count == 0) break;  // what the converter never reads
      const std::span<const std::uint8_t> rest(buffer.data(), got.count);
      if (explainer.wants_start()) explainer.take_start(rest);
      explainer.past_ctrl_z(rest);
      followed = followed || !only_separators(rest);
    }
  }
  // Only now: the reads past a Ctrl-Z above must see the rest of its line
  // before the copy takes what is left of the table.
  if (explainer.walk().is_utf_16()) explainer.walk().set_stored_table(stored.whole());
  explainer.walk().finish(followed);
  // The converter's count and the words' are made apart: a table within the
  // limit gives as many bytes by either.
  assert(result.bytes_from_words == result.bytes);
  return result;
}

}  // namespace hextab
