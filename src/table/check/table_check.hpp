// What a table loses: reads it exactly as the converter does and reports, as
// data, every place where the text gives fewer or other bytes than it seems
// to spell. Prints nothing and opens no file.
//
// A word is a maximal run of bytes that are not space, CR or LF. On a data
// line a word is clean when it is one pair of upper-case hex digits, or 0x or
// 0X and one pair, and gives that byte; every other word is one warning at
// its first byte. A line whose first word begins with '#', ';', "//" or '@'
// is judged whole: one warning, at the first word that gives a byte, when
// it gives any. A UTF-8 byte order mark at the start gives the same bytes as
// none: one note, and the columns of the first line count from after it. A
// UTF-16 table is one warning for the whole table, and so is one whose start
// looks binary (see BinaryStart), and a file that is no table (a C source, a
// note: see table_shape.hpp), at its first line that is not table text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "table/byte_sink.hpp"
#include "table/check/check_result.hpp"
#include "table/check/finding.hpp"
#include "table/fix_limits.hpp"
#include "table/read/text_reader.hpp"

namespace hextab {

CheckResult check_table(ByteSource& table, FindingSink& findings,
                        std::size_t block_size = TextReader::default_block_size);

// How much of a table check_table with an output checks on the calling
// thread, by default, before it checks the rest on a thread of its own.
inline constexpr std::uint64_t checked_directly = std::uint64_t{1} << 20;

// Stretches shorter than this cross to that thread gathered into batches of
// this size: the reads of a pipe, at most 64 KiB and often much less.
inline constexpr std::size_t checked_in_batches_below = std::size_t{64} << 10;

// The same, with every byte the converter writes for the table handed to
// `output` as it comes: a check and a conversion from one read of the text.
// When the table is too long, `output` has had bytes that the converter
// would not write. After the first `direct_bytes` of text, the rest is
// checked on a second thread beside its conversion: `findings` is then
// called from that thread (one call at a time, in order, all before this
// returns), and `output` only ever from the calling one. Stretches shorter
// than `batch_bytes` cross to it in batches.
CheckResult check_table(ByteSource& table, FindingSink& findings, ByteSink& output,
                        std::size_t block_size = TextReader::default_block_size,
                        std::uint64_t direct_bytes = checked_directly,
                        std::size_t batch_bytes = checked_in_batches_below);

}  // namespace hextab
