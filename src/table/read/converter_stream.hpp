// The read phase and the conversion, apart from any file: text from a source,
// bytes to a sink, and the limit on line reads.
#pragma once

#include <cstdint>
#include <span>

#include "table/byte_sink.hpp"
#include "table/read/text_reader.hpp"

namespace hextab {

// Line reads a table may take, counting the last one that meets its end.
inline constexpr std::uint64_t max_line_reads = 2'000'000;

// Sees the text as it is read: every stretch, in order, before it is scanned.
class TextObserver {
 public:
  // `crlf_line_ends`: the offsets in `text` of the line feeds that a CR came
  // before as stored, which the reader dropped, in order (when the reader
  // notes them: see TextReader::note_crlf_line_ends); valid as `text` is.
  virtual void take(std::span<const std::uint8_t> text,
                    std::span<const std::uint32_t> crlf_line_ends) = 0;
  // When a Ctrl-Z ended the text: the bytes after it in the block it was in.
  virtual void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) = 0;

 protected:
  ~TextObserver() = default;
};

// Reads `table` to its end (or to the limit) and hands every converted byte
// to `output`, and every stretch of text to `observer` when there is one.
struct StreamResult {
  bool too_long = false;
  int read_error = 0;            // errno of a failed read
  std::uint64_t line_reads = 0;  // as counted for the limit (when not too long)
};
StreamResult convert_stream(ByteSource& table, ByteSink& output,
                            std::size_t block_size = TextReader::default_block_size,
                            TextObserver* observer = nullptr);
// The same, from a reader made beforehand.
StreamResult convert_stream(TextReader& reader, ByteSink& output, TextObserver* observer = nullptr);

}  // namespace hextab
