// The table fixer: the fixed table written as the old one is read, line by
// line, each line's edits taken from the one list of them (line_fix.hpp) and
// applied, with every byte outside a fix kept as stored (line ends, a byte
// order mark, whatever follows a Ctrl-Z). What fixes there are, and where
// none is made, is said in fixes.hpp. Prints nothing and opens no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/byte_sink.hpp"
#include "table/check/table_shape.hpp"
#include "table/fix/fixes.hpp"
#include "table/fix/word_fix.hpp"
#include "table/fix_limits.hpp"
#include "table/read/text_reader.hpp"

namespace hextab {

// Sees every line of the table as stored, the line end included, beside the
// text that replaces it (the same when nothing changed; several lines for a
// wrap). What a diff is made from.
class LineObserver {
 public:
  virtual void line(std::string_view old_line, std::string_view new_text) = 0;
  // A line too long to fix, which is copied as it is, in parts as they come
  // (a part may be empty): `line_ends` with its last.
  virtual void unchanged_part(std::string_view part, bool line_ends) = 0;
  // The table is UTF-16 and becomes ASCII: no line is shown, every byte
  // changes.
  virtual void reencoded() = 0;

 protected:
  ~LineObserver() = default;
};

// Takes the fixed bytes and keeps none: for a run that only looks for the
// fixes, or makes a diff of them.
class DiscardedBytes final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t) override {}
  std::uint8_t* room(std::size_t size) override {
    if (room_.size() < size) room_.resize(size);
    return room_.data();
  }
  void add(std::size_t) override {}

 private:
  std::vector<std::uint8_t> room_;
};

struct FixResult {
  std::uint64_t fixes = 0;  // fixes made (a wrap counts one)
  std::uint64_t lines_changed = 0;
  int read_error = 0;    // errno of a failed read: the fixed text is incomplete
  bool changed = false;  // whether the fixed table differs from the table
  // Why the file is no table (a C source, a note), when it is none: nothing
  // in it is fixed (see table_shape.hpp).
  NoTable no_table;
};

// Reads `table` to its end and writes the fixed table to `fixed`; every fix
// goes to `fixes`, every line to `lines` when there is one.
FixResult fix_table(ByteSource& table, ByteSink& fixed, FixSink& fixes,
                    LineObserver* lines = nullptr,
                    std::size_t block_size = TextReader::default_block_size,
                    const FixOptions& options = {});

// The fixes of one line as stored (its line end included when it has one),
// as fix_table finds them on line `number` of a table: for a finding shown
// beside its fix, from its line alone: the table's other lines do not
// matter to them (a wrap of a last line without a line end takes LF in
// both), but for where an address line's own offset is: `bytes_before`
// says it (see LinePlace).
void fixes_of_line(std::string_view stored, std::uint64_t number, FixSink& fixes,
                   const FixOptions& options = {}, std::uint64_t bytes_before = 0);

// A UTF-16 table (as utf16_order finds it) whose characters are all ASCII:
// the same text in ASCII, its byte order mark dropped, its line ends kept.
// Nothing for any other text, and for one that is not UTF-16 of ASCII
// throughout.
std::optional<std::string> utf16_as_ascii(std::span<const std::uint8_t> table);

}  // namespace hextab
