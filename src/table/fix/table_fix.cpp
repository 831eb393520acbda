#include "table/fix/table_fix.hpp"

#include <cstring>

#include "table/check/binary_start.hpp"
#include "table/check/table_shape.hpp"
#include "table/fix/line_fix.hpp"
#include "table/table_text.hpp"

namespace hextab {
namespace {

// The fixer as the table streams past: lines whole in a block are fixed where
// they are; one that spans blocks is gathered first.
class TableFixer {
 public:
  TableFixer(ByteSink& fixed, FixSink& fixes, LineObserver* lines, FixResult& result,
             const FixOptions& options, std::uint64_t first_line = 1)
      : fixed_(fixed),
        fixes_(fixes),
        lines_(lines),
        result_(result),
        line_fixer_(options),
        line_(first_line) {}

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
          // Copied as it is: no fix, and no more memory for it.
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
    const LineEdits& edits = line_fixer_.edits_of(stored, line, each);
    if (edits.ends_text) text_ended_ = true;
    if (each && !edits.withheld.empty()) fixes_.withheld(edits.withheld);
    if (!edits.changed) {
      pass(stored);
      return;
    }
    changed(stored, edits, each);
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
  std::uint64_t line_;
};

}  // namespace

FixResult fix_table(ByteSource& table, ByteSink& fixed, FixSink& fixes, LineObserver* lines,
                    std::size_t block_size, const FixOptions& options) {
  FixResult result;
  TableFixer fixer(fixed, fixes, lines, result, options);
  // Read ahead as far as it says whether the file is a table at all.
  ShapeAhead ahead(table, block_size);
  const NoTable no_table = ahead.decide();
  // A text that is not UTF-16: nothing in it is fixed when it looks binary
  // (a file of bytes, which that says), or when it is no table.
  const auto settle_text = [&](bool looks_binary) {
    if (looks_binary || !no_table.is_table()) fixer.pass_every_line();
    if (!looks_binary) result.no_table = no_table;
  };
  std::vector<std::uint8_t> block(block_size);
  // The start of the table, gathered until it tells UTF-16 from the rest,
  // and whether it looks binary; a UTF-16 table then whole, up to the limit.
  std::vector<std::uint8_t> start;
  Utf16Detector utf16_detector;
  BinaryStart binary;
  bool deciding = true;
  bool utf16 = false;
  for (;;) {
    const ByteSource::Result got = ahead.read(block.data(), block.size());
    if (got.error != 0) {
      result.read_error = got.error;
      return result;
    }
    if (got.count == 0) break;
    if (!deciding && !utf16) {
      fixer.take(block.data(), got.count);
      continue;
    }
    start.insert(start.end(), block.begin(),
                 block.begin() + static_cast<std::ptrdiff_t>(got.count));
    if (deciding) {
      utf16_detector.take({block.data(), got.count});
      binary.take({block.data(), got.count});
      if (!utf16_detector.decided()) continue;
      utf16 = utf16_detector.order() != Utf16Order::none;
      if (!utf16 && !binary.full()) continue;
      deciding = false;
      if (!utf16) settle_text(binary.looks_binary());
    }
    if (!utf16 || start.size() > longest_utf16_table) {
      // Read as it is stored: no UTF-16 fix for a table this large, and,
      // as the check says only that it is UTF-16, no fix of its words.
      if (utf16) fixer.pass_every_line();
      utf16 = false;
      fixer.take(start.data(), start.size());
      start = {};
    }
  }
  if (deciding && utf16_order(start) == Utf16Order::none) settle_text(binary.looks_binary());
  if (utf16 || deciding) {
    if (const std::optional<std::string> ascii = utf16_as_ascii(start)) {
      // Its text, once ASCII, decides whether it is a table.
      result.no_table =
          no_table_of({reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size()});
      if (!result.no_table.is_table()) {
        fixer.pass_every_line();
        fixer.take(start.data(), start.size());
        fixer.finish();
        return result;
      }
      const bool big_endian = utf16_order(start) == Utf16Order::big_endian;
      const FixView fix{FixKind::utf16, 1, 1, start.size(), big_endian ? "UTF-16BE" : "UTF-16LE",
                        "ASCII"};
      fixes.fixed({&fix, 1});
      ++result.fixes;
      result.changed = true;
      if (lines != nullptr) lines->reencoded();
      // The words of the text are fixed too, but against the ASCII: what a
      // diff of the lines would show is the change of encoding.
      TableFixer text_fixer(fixed, fixes, nullptr, result, options);
      text_fixer.take(reinterpret_cast<const std::uint8_t*>(ascii->data()), ascii->size());
      text_fixer.finish();
      return result;
    }
    // UTF-16 that cannot be ASCII: the check says only that it is UTF-16,
    // so none of its words is fixed either.
    if (utf16_order(start) != Utf16Order::none) fixer.pass_every_line();
    fixer.take(start.data(), start.size());
  }
  fixer.finish();
  return result;
}

void fixes_of_line(std::string_view stored, std::uint64_t number, FixSink& fixes,
                   const FixOptions& options) {
  LineFixer fixer(options);
  const bool each = fixes.wants_each();
  const LineEdits& edits = fixer.edits_of(stored, number, each);
  if (each && !edits.withheld.empty()) fixes.withheld(edits.withheld);
  if (!edits.changed) return;
  if (each) {
    fixes.fixed(edits.fixes);
  } else {
    fixes.counted(edits.fix_count);
  }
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
