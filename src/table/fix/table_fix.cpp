#include "table/fix/table_fix.hpp"

#include <cstring>

#include "table/check/binary_start.hpp"
#include "table/check/table_shape.hpp"
#include "table/fix/line_fix.hpp"
#include "table/read/scanner/hex_scanner.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// The bytes of the lines so far, as an address line's own offset counts
// them: their text gathered and scanned in one pass when the count is asked
// for, or the gathered text grows large, rather than a scan a line; past a
// line too long to count, no count.
class DataBytes final : public BytesBefore {
 public:
  static constexpr std::size_t gathered_at_most = std::size_t{64} << 10;

  void add(const LineEdits& edits) {
    counted_ += edits.data_bytes;
    if (edits.data_text.empty()) return;
    if (!edits.prefix.empty() || !edits.data_separated) {
      counted_ += bytes_of_line(edits);
      return;
    }
    // Each line begins a piece, as after a line feed.
    pending_.append(edits.data_text).push_back('\n');
    if (pending_.size() > gathered_at_most) scan_pending();
  }
  void lose_count() { lost_ = true; }

  // Past a lost count, one that no address can be (an address has at most
  // 16 digits, and the count would need 2^64 bytes).
  std::uint64_t count() override {
    scan_pending();
    return lost_ ? ~std::uint64_t{0} : counted_;
  }

 private:
  void scan_pending() {
    if (pending_.empty()) return;
    ScanState state;
    scanned_.resize(scan_capacity(pending_.size()));
    counted_ += scan_text({reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size()},
                          state, scanned_.data());
    pending_.clear();
  }

  std::uint64_t counted_ = 0;
  std::string pending_;
  std::vector<std::uint8_t> scanned_;
  bool lost_ = false;
};

// The fixer as the table streams past: lines whole in a block are fixed where
// they are; one that spans blocks is gathered first.
class TableFixer {
 public:
  TableFixer(ByteSink& fixed, FixSink& fixes, LineObserver* lines, FixResult& result,
             const FixOptions& options, std::uint32_t usual_pairs)
      : fixed_(fixed), fixes_(fixes), lines_(lines), result_(result), line_fixer_(options) {
    line_fixer_.set_usual_pairs(usual_pairs);
  }

  void take(const std::uint8_t* bytes, std::size_t size) {
    const std::uint8_t* end = bytes + size;
    while (bytes < end) {
      const auto* line_feed = static_cast<const std::uint8_t*>(
          std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
      const std::uint8_t* stop = line_feed != nullptr ? line_feed + 1 : end;
      if (copying_long_line_) {
        const std::string_view part(reinterpret_cast<const char*>(bytes),
                                    static_cast<std::size_t>(stop - bytes));
        note_ctrl_z(part);
        write(bytes, part.size());
        if (lines_ != nullptr) lines_->unchanged_part(part, line_feed != nullptr);
      } else if (line_feed != nullptr && gathered_.empty()) {
        line_ended({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(stop - bytes)});
      } else {
        gathered_.append(reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(stop - bytes));
        if (line_feed != nullptr) {
          line_ended(gathered_);
          gathered_.clear();
        } else if (gathered_.size() > longest_fixed_line) {
          // Copied as it is: no fix, and no more memory for it, nor a count
          // of its bytes: no address line after it is at its own offset.
          bytes_before_.lose_count();
          if (!text_ended_ && !passing_ && fixes_.wants_each()) {
            fixes_.withheld(line_fixer_.withheld_too_long(line_));
          }
          note_ctrl_z(gathered_);
          write(reinterpret_cast<const std::uint8_t*>(gathered_.data()), gathered_.size());
          if (lines_ != nullptr) lines_->unchanged_part(gathered_, false);
          gathered_.clear();
          copying_long_line_ = true;
        }
      }
      if (line_feed != nullptr) {
        if (copying_long_line_) ++line_;
        copying_long_line_ = false;
      }
      bytes = stop;
    }
  }

  void finish() {
    if (copying_long_line_ && lines_ != nullptr) lines_->unchanged_part({}, true);
    if (!gathered_.empty()) line_ended(gathered_);
    gathered_.clear();
  }

  // Every line from here on is kept as it is, with no fix and no reason.
  void pass_every_line() { passing_ = true; }

 private:
  void write(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return;
    std::memcpy(fixed_.room(size), bytes, size);
    fixed_.add(size);
  }
  void write(std::string_view text) {
    write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  // A Ctrl-Z ends the text: nothing after it is fixed.
  void note_ctrl_z(std::string_view stored) {
    if (!text_ended_ && stored.find(static_cast<char>(ctrl_z)) != std::string_view::npos) {
      text_ended_ = true;
    }
  }

  // One line as stored, with its line feed when it has one: its edits
  // applied.
  void line_ended(std::string_view stored) {
    const std::uint64_t line = line_++;
    if (text_ended_ || passing_) {
      pass(stored);
      return;
    }
    const bool each = fixes_.wants_each();
    const LineEdits& edits = line_fixer_.edits_of(stored, line, each, &bytes_before_);
    if (edits.ends_text) text_ended_ = true;
    bytes_before_.add(edits);
    if (each && !edits.withheld.empty()) fixes_.withheld(edits.withheld);
    if (!edits.changed) {
      pass(stored);
    } else {
      changed(stored, edits, each);
    }
    if (each && !edits.offered.empty()) fixes_.offered(edits.offered);
  }

  void changed(std::string_view stored, const LineEdits& edits, bool each) {
    const std::size_t size = edits.prefix.size() + edits.new_text.size() + edits.line_end.size();
    auto* out = reinterpret_cast<char*>(fixed_.room(size));
    // (An empty view may have no bytes at all to copy from.)
    for (const std::string_view part : {edits.prefix, edits.new_text, edits.line_end}) {
      if (part.empty()) continue;
      std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    fixed_.add(size);
    if (each) {
      fixes_.fixed(edits.fixes);
    } else {
      fixes_.counted(edits.fix_count);
    }
    result_.fixes += edits.fix_count;
    ++result_.lines_changed;
    result_.changed = true;
    if (lines_ != nullptr) {
      replaced_.assign(edits.prefix).append(edits.new_text).append(edits.line_end);
      lines_->line(stored, replaced_);
    }
  }

  void pass(std::string_view stored) {
    write(stored);
    if (lines_ != nullptr) lines_->line(stored, stored);
  }

  ByteSink& fixed_;
  FixSink& fixes_;
  LineObserver* lines_;
  FixResult& result_;
  LineFixer line_fixer_;
  std::string gathered_;  // a line begun in an earlier block
  std::string replaced_;  // the new text of a changed line, for `lines_`
  bool copying_long_line_ = false;
  bool text_ended_ = false;
  bool passing_ = false;
  std::uint64_t line_ = 1;
  DataBytes bytes_before_;
};

// One run of the fixer over a table. Its start is held until it tells
// UTF-16 from the rest, and whether it looks binary; a text that is not
// UTF-16 then streams through the fixer, and a UTF-16 table is held whole,
// up to the limit, to be fixed as ASCII at its end.
class TableRun {
 public:
  TableRun(ByteSink& fixed, FixSink& fixes, LineObserver* lines, const FixOptions& options,
           const NoTable& no_table)
      : fixed_(fixed),
        fixes_(fixes),
        lines_(lines),
        options_(options),
        no_table_(no_table),
        fixer_(fixed, fixes, lines, result_, options, no_table.usual_pairs) {}

  // The table to its end, through the fixer; false when a read fails.
  bool read(ByteSource& table, std::size_t block_size) {
    std::vector<std::uint8_t> block(block_size);
    for (;;) {
      const ByteSource::Result got = table.read(block.data(), block.size());
      if (got.error != 0) {
        result_.read_error = got.error;
        return false;
      }
      if (got.count == 0) return true;
      if (!deciding_ && !utf16_) {
        fixer_.take(block.data(), got.count);
      } else {
        take_start({block.data(), got.count});
      }
    }
  }

  // The end of the table: what is held of its start, fixed.
  void finish() {
    if (deciding_ && utf16_order(start_) == Utf16Order::none) settle_text(binary_.looks_binary());
    if ((utf16_ || deciding_) && !fix_as_ascii()) {
      // UTF-16 that cannot be ASCII: the check says only that it is UTF-16,
      // so none of its words is fixed either.
      if (utf16_order(start_) != Utf16Order::none) fixer_.pass_every_line();
      fixer_.take(start_.data(), start_.size());
    }
    fixer_.finish();  // (nothing to finish after a table fixed as ASCII)
  }

  const FixResult& result() const { return result_; }

 private:
  // A block of the start, held while it is decided or while it is UTF-16.
  void take_start(std::span<const std::uint8_t> block) {
    start_.insert(start_.end(), block.begin(), block.end());
    if (deciding_) {
      utf16_detector_.take(block);
      binary_.take(block);
      if (!utf16_detector_.decided()) return;
      utf16_ = utf16_detector_.order() != Utf16Order::none;
      if (!utf16_ && !binary_.full()) return;
      deciding_ = false;
      if (!utf16_) settle_text(binary_.looks_binary());
    }
    if (!utf16_ || start_.size() > longest_utf16_table) {
      // Read as it is stored: no UTF-16 fix for a table this large, and,
      // as the check says only that it is UTF-16, no fix of its words.
      if (utf16_) fixer_.pass_every_line();
      utf16_ = false;
      fixer_.take(start_.data(), start_.size());
      start_ = {};
    }
  }

  // A text that is not UTF-16: nothing in it is fixed when it looks binary
  // (a file of bytes, which that says), or when it is no table.
  void settle_text(bool looks_binary) {
    if (looks_binary || !no_table_.is_table()) fixer_.pass_every_line();
    if (!looks_binary) result_.no_table = no_table_;
  }

  // The held table, when it is UTF-16 of ASCII: its change of encoding, and
  // its words fixed in the ASCII text; false for any other.
  bool fix_as_ascii() {
    const std::optional<std::string> ascii = utf16_as_ascii(start_);
    if (!ascii) return false;
    // Its text, once ASCII, decides whether it is a table.
    result_.no_table =
        no_table_of({reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size()});
    if (!result_.no_table.is_table()) {
      fixer_.pass_every_line();
      fixer_.take(start_.data(), start_.size());
      return true;
    }
    const bool big_endian = utf16_order(start_) == Utf16Order::big_endian;
    const FixView fix{FixKind::utf16, 1, 1, start_.size(), big_endian ? "UTF-16BE" : "UTF-16LE",
                      "ASCII"};
    fixes_.fixed({&fix, 1});
    ++result_.fixes;
    result_.changed = true;
    if (lines_ != nullptr) lines_->reencoded();
    // The words of the text are fixed too, but against the ASCII: what a
    // diff of the lines would show is the change of encoding.
    TableFixer text_fixer(fixed_, fixes_, nullptr, result_, options_, result_.no_table.usual_pairs);
    text_fixer.take(reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size());
    text_fixer.finish();
    return true;
  }

  ByteSink& fixed_;
  FixSink& fixes_;
  LineObserver* lines_;
  FixOptions options_;
  NoTable no_table_;
  FixResult result_;
  TableFixer fixer_;
  std::vector<std::uint8_t> start_;
  Utf16Detector utf16_detector_;
  BinaryStart binary_;
  bool deciding_ = true;
  bool utf16_ = false;
};

}  // namespace

FixResult fix_table(ByteSource& table, ByteSink& fixed, FixSink& fixes, LineObserver* lines,
                    std::size_t block_size, const FixOptions& options) {
  // Read ahead as far as it says whether the file is a table at all.
  ShapeAhead ahead(table, block_size);
  const NoTable no_table = ahead.decide();
  TableRun run(fixed, fixes, lines, options, no_table);
  if (run.read(ahead, block_size)) run.finish();
  return run.result();
}

void fixes_of_line(std::string_view stored, std::uint64_t number, FixSink& fixes,
                   const FixOptions& options, std::uint64_t bytes_before) {
  LineFixer fixer(options);
  const bool each = fixes.wants_each();
  KnownBytesBefore before(bytes_before);
  const LineEdits& edits = fixer.edits_of(stored, number, each, &before);
  if (each && !edits.withheld.empty()) fixes.withheld(edits.withheld);
  if (edits.changed) {
    if (each) {
      fixes.fixed(edits.fixes);
    } else {
      fixes.counted(edits.fix_count);
    }
  }
  if (each && !edits.offered.empty()) fixes.offered(edits.offered);
}

std::optional<std::string> utf16_as_ascii(std::span<const std::uint8_t> table) {
  const Utf16Order order = utf16_order(table);
  if (order == Utf16Order::none || table.size() % 2 != 0) return std::nullopt;
  const bool big_endian = order == Utf16Order::big_endian;
  std::size_t at = utf_16_bom_order(table[0], table[1]) != Utf16Order::none ? 2 : 0;
  std::string text;
  text.reserve(table.size() / 2);
  for (; at < table.size(); at += 2) {
    const std::uint8_t high = big_endian ? table[at] : table[at + 1];
    const std::uint8_t low = big_endian ? table[at + 1] : table[at];
    if (high != 0 || low >= 0x80 || low == 0) return std::nullopt;
    text += static_cast<char>(low);
  }
  return text;
}

}  // namespace hextab
