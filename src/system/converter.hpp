// One run of the tool: read the whole table, then write its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output_file.hpp"
#include "text_reader.hpp"

namespace hextab {

// Line reads a table may take, counting the last one that meets its end.
inline constexpr std::uint64_t max_line_reads = 2'000'000;

enum class Outcome {
  converted,
  too_long,  // the table needs more than max_line_reads line reads
  failed,    // a system call failed; see RunResult::failure
};

struct RunResult {
  Outcome outcome = Outcome::converted;
  Failure failure;
};

// Sees the text as it is read: every stretch, in order, before it is scanned.
class TextObserver {
 public:
  virtual void take(std::span<const std::uint8_t> text) = 0;
  // When a Ctrl-Z ended the text: the bytes after it in the block it was in.
  virtual void after_ctrl_z(std::span<const std::uint8_t> rest_of_block) = 0;

 protected:
  ~TextObserver() = default;
};

// The read phase and the conversion, apart from any file: reads `table` to
// its end (or to the limit) and hands every converted byte to `output`, and
// every stretch of text to `observer` when there is one.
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

// Whether two names are one name to the tool: equal once 'A' to 'Z' are
// folded to lower case (every other byte compared as it is, so on Windows,
// where names are UTF-8, every other UTF-16 unit), and naming the same
// existing file.
bool names_match(const char* first, const char* second);

// Converts the table `table_name` into `output_name`. Nothing under the
// output name changes unless the run succeeds; the table is closed before the
// output is replaced, so both may be the same file.
RunResult convert_table(const char* table_name, const char* output_name);

}  // namespace hextab
