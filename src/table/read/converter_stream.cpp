/*
 * Pulls text from a reader stretch by stretch, shows each to the observer, then scans it into the
 * sink, with one ScanState carried across stretches. Output of earlier stretches is already in the
 * sink when a failure or the limit ends the run.
 */
#include "table/read/converter_stream.hpp"

#include "table/read/scanner/hex_scanner.hpp"

namespace hextab {

StreamResult convert_stream(ByteSource& table, ByteSink& output, std::size_t block_size,
                            TextObserver* observer) {
  TextReader reader(table, block_size);
  return convert_stream(reader, output, observer);
}

StreamResult convert_stream(TextReader& reader, ByteSink& output, TextObserver* observer) {
  ScanState state;
  for (auto text = reader.next(); !text.empty(); text = reader.next()) {
    if (observer != nullptr) observer->take(text, reader.crlf_line_ends(text));
    const std::size_t count = scan_text(text, state, output.room(scan_capacity(text.size())));
    // Every line read but the one that meets the end completes a piece.
    if (state.pieces_completed >= max_line_reads) return {.too_long = true};
    output.add(count);
  }
  // An empty stretch also follows a failed read, so this comes before the text is closed as
  // complete.
  if (reader.failure() != 0) return {.read_error = reader.failure()};
  if (observer != nullptr && reader.ended_at_ctrl_z())
    observer->after_ctrl_z(reader.after_ctrl_z());
  output.add(finish_text(state, output.room(scan_capacity(0))));
  // With 1,999,999 pieces completed this gives 2,000,000, the most allowed.
  return {.line_reads = state.pieces_completed + 1};
}

}  // namespace hextab
