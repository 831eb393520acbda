/*
 * Compares a document's text, as the editor sent it on opening, with the file's bytes on disk, and
 * keeps what differs: the kind of change and the lines it touches. opened() reads the file and
 * stores the result of compare_with_disk under the URI only when there is a difference, so a URI
 * without an entry has no line marked as changed. The stored result then answers questions about
 * single lines and gives the warning shown at the document's start.
 */
#include "programs/lsp/disk_bytes.hpp"

#include <algorithm>
#include <span>

#include "programs/lsp/document_settings.hpp"
#include "table/table_text.hpp"
#include "table/utf8.hpp"

namespace hextab::lsp {

namespace {

bool is_utf_8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8::sequence_at(bytes, at);
    // Length 0 means no valid sequence begins here; going on would also leave the loop at the same
    // byte for ever.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The next line of `text` from `at`, without its line end (a CR before its
// line feed is a line end too); `at` moves past it.
std::string_view next_line(std::string_view text, std::size_t& at) {
  const std::size_t line_feed = std::min(text.find('\n', at), text.size());
  std::string_view line = text.substr(at, line_feed - at);
  if (line_feed < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  // After the last line this is one past the text's size, which is how callers know there are no
  // more lines. "a\n" thus has two lines, "a" and an empty one, and an empty text has one.
  at = line_feed + 1;
  return line;
}

std::string lines_text(const std::vector<std::uint64_t>& lines) {
  // The list must not be empty, as its first line is named in both forms; compare_with_disk sets
  // the kinds that use it only after finding a line.
  if (lines.size() == 1) return "line " + std::to_string(lines.front());
  return std::to_string(lines.size()) + " lines, from line " + std::to_string(lines.front());
}

}  // namespace

bool DiskDecoding::changed_line(std::uint64_t line) const {
  // The search needs the lines in ascending order, which is how compare_with_disk adds them.
  return all_lines || std::binary_search(lines.begin(), lines.end(), line);
}

std::string DiskDecoding::message() const {
  const std::string tail =
      " hextab converts the file's bytes, not this text: the editor's fixes are not offered on "
      "those lines, nor the fix of all. Run `hextab-check --fix` on the file.";
  switch (change) {
    case Change::none:
      return "";
    case Change::byte_order_mark:
      return "The file begins with a UTF-8 byte order mark, which the editor does not show "
             "(it gives no byte)." +
             tail;
    case Change::utf_16:
      return std::string("The file is UTF-16 (") + (big_endian ? "big-endian" : "little-endian") +
             ") on disk: the editor shows it decoded, and hextab reads every other byte as a "
             "NUL." +
             tail;
    case Change::not_utf_8:
      return "Bytes of the file that are not UTF-8 arrive in the editor as other characters, on " +
             lines_text(lines) + "." + tail;
    case Change::other:
      return "The editor's text differs from the file on disk on " + lines_text(lines) + "." + tail;
  }
  return "";
}

DiskDecoding compare_with_disk(std::string_view disk, std::string_view sent) {
  DiskDecoding decoding;
  const std::span<const std::uint8_t> stored(reinterpret_cast<const std::uint8_t*>(disk.data()),
                                             disk.size());
  const Utf16Order order = utf16_order(stored.first(
      std::min<std::size_t>(stored.size(), static_cast<std::size_t>(Utf16Detector::window))));
  // An editor that sent the very bytes of the file has decoded nothing, so there is no change to
  // report even when they look like UTF-16.
  if (order != Utf16Order::none && disk != sent) {
    decoding.change = DiskDecoding::Change::utf_16;
    decoding.big_endian = order == Utf16Order::big_endian;
    decoding.all_lines = true;
    return decoding;
  }
  const bool bom =
      disk.starts_with(utf_8_byte_order_mark) && !sent.starts_with(utf_8_byte_order_mark);
  std::string_view file = disk;
  if (bom) file.remove_prefix(utf_8_byte_order_mark.size());
  std::size_t in_file = 0;
  std::size_t in_text = 0;
  for (std::uint64_t line = 1; in_file <= file.size() || in_text <= sent.size(); ++line) {
    const bool file_has = in_file <= file.size();
    const bool text_has = in_text <= sent.size();
    const std::string_view file_line = file_has ? next_line(file, in_file) : std::string_view();
    const std::string_view text_line = text_has ? next_line(sent, in_text) : std::string_view();
    if (file_has != text_has || file_line != text_line || (bom && line == 1)) {
      decoding.lines.push_back(line);
    }
  }
  if (decoding.lines.empty()) return decoding;
  // The mark is the whole story only when no line but the first is listed. With others listed too,
  // the kind depends on whether the file's bytes are valid UTF-8.
  if (bom && decoding.lines == std::vector<std::uint64_t>{1}) {
    decoding.change = DiskDecoding::Change::byte_order_mark;
  } else if (!is_utf_8(disk)) {
    decoding.change = DiskDecoding::Change::not_utf_8;
  } else {
    decoding.change = DiskDecoding::Change::other;
  }
  return decoding;
}

Json decoding_diagnostic(const DiskDecoding& decoding) {
  // Null is how Diagnostics is told that there is nothing to put before the findings.
  if (decoding.change == DiskDecoding::Change::none) return nullptr;
  const Json start = {{"line", 0}, {"character", 0}};
  return {{"range", {{"start", start}, {"end", start}}},
          {"severity", 2},
          {"code", editor_decoding_code},
          {"source", "hextab"},
          {"message", decoding.message()}};
}

void DiskDecodings::opened(const std::string& uri, std::string_view text) {
  // The old entry goes first, so that a URI with no path or a file that cannot be read does not
  // keep the result of an earlier opening.
  decodings_.erase(uri);
  const std::optional<std::string> path = path_of_uri(uri, windows_);
  if (!path) return;
  std::string disk;
  if (files_.read(*path, disk) != 0) return;
  DiskDecoding decoding = compare_with_disk(disk, text);
  if (decoding.change != DiskDecoding::Change::none) decodings_[uri] = std::move(decoding);
}

const DiskDecoding* DiskDecodings::of(std::string_view uri) const {
  const auto found = decodings_.find(uri);
  return found == decodings_.end() ? nullptr : &found->second;
}

bool DiskDecodings::changed_line(std::string_view uri, std::uint64_t line) const {
  const DiskDecoding* decoding = of(uri);
  return decoding != nullptr && decoding->changed_line(line);
}

}  // namespace hextab::lsp
