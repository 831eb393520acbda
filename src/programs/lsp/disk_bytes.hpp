// What an editor's decoding of a file hides: the editor sends the text it
// decoded, with a byte order mark or UTF-16 gone and bytes that are not
// UTF-8 arriving as other characters, while hextab converts the bytes on
// disk. On didOpen of a file: URI the server compares the two; when they
// differ but for line ends (hextab reads CR LF as LF), the document gets one
// diagnostic at its start saying what the editor changed, and no quick fix
// on the lines the decoding changed: an edit there would not mend the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "programs/config/discovery.hpp"
#include "programs/lsp/incoming_message.hpp"

namespace hextab::lsp {

// The code of that diagnostic: the server's own, not a finding's.
inline constexpr std::string_view editor_decoding_code = "editor-decoding";

struct DiskDecoding {
  enum class Change : std::uint8_t { none, byte_order_mark, utf_16, not_utf_8, other };
  Change change = Change::none;
  bool big_endian = false;  // of UTF-16
  bool all_lines = false;   // every line differs (UTF-16)
  // The lines (from 1, as the checker counts them: at line feeds) whose
  // text the editor has otherwise than the file, in order.
  std::vector<std::uint64_t> lines;

  bool changed_line(std::uint64_t line) const;
  // What the diagnostic says.
  std::string message() const;
};

// How `sent`, the editor's text, differs from `disk`, the file's bytes.
DiskDecoding compare_with_disk(std::string_view disk, std::string_view sent);

// The diagnostic of `decoding`, at the start of the document (a warning);
// nothing (null) when the change is none.
Json decoding_diagnostic(const DiskDecoding& decoding);

// The decoding of each open document that is a file, found when it opens
// and kept until it closes: the file as it was then, beside the text the
// editor sent.
class DiskDecodings {
 public:
  DiskDecodings(config::FileSystem& files, bool windows) : files_(files), windows_(windows) {}

  // didOpen of `uri` with `text`: a file: URI's file is read and compared;
  // one that cannot be read is taken as the text.
  void opened(const std::string& uri, std::string_view text);
  void closed(const std::string& uri) { decodings_.erase(uri); }

  // Nothing when the document is no file, or the editor has its bytes.
  const DiskDecoding* of(std::string_view uri) const;
  // Whether the decoding changed line `line` (from 1, at line feeds).
  bool changed_line(std::string_view uri, std::uint64_t line) const;

 private:
  config::FileSystem& files_;
  bool windows_;
  std::map<std::string, DiskDecoding, std::less<>> decodings_;
};

}  // namespace hextab::lsp
