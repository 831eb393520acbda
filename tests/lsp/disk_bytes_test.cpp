/*
 * Checks how a file's bytes on disk are compared with the text an editor sends for it. Each case
 * gives both, and compare_with_disk must name the kind of change and the lines it touched. Its
 * result then goes to decoding_diagnostic, which gives null where nothing but line ends differs
 * and otherwise a warning at the document's start. Two helpers build UTF-16 bytes from ASCII text
 * for the cases.
 */
#include "programs/lsp/disk_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hextab::lsp {
namespace {

using Change = DiskDecoding::Change;

// Puts the mark FF FE first, then each character's byte before a zero, so the digit 0 becomes 30
// 00; this holds for ASCII alone. The braces make a string of the two characters, where
// parentheses would take c as a count.
std::string utf_16_le(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}
std::string utf_16_be_unmarked(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string{'\0', c};
  return bytes;
}

TEST(DiskBytes, SaysWhatTheEditorsDecodingChangedAndOnWhichLines) {
  struct Case {
    const char* name;
    std::string disk, sent;
    Change change;
    // Counted from 1. The UTF-16 cases leave it empty and set all_lines instead.
    std::vector<std::uint64_t> lines;
    bool all_lines = false;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"the same bytes", "0A 1B\n2C\n", "0A 1B\n2C\n", Change::none, {}, false, ""},
      {"only line ends: CR LF reads as LF",
       "0A\r\n1B\r\n",
       "0A\n1B\n",
       Change::none,
       {},
       false,
       ""},
      {"a byte order mark the editor hides",
       "\xEF\xBB\xBF"
       "0A\n1B\n",
       "0A\n1B\n",
       Change::byte_order_mark,
       {1},
       false,
       "UTF-8 byte order mark"},
      {"UTF-16 with its mark",
       utf_16_le("0A 1B\n2C\n"),
       "0A 1B\n2C\n",
       Change::utf_16,
       {},
       true,
       "UTF-16 (little-endian)"},
      {"UTF-16 without one",
       utf_16_be_unmarked("0A 1B\n2C\n"),
       "0A 1B\n2C\n",
       Change::utf_16,
       {},
       true,
       "UTF-16 (big-endian)"},
      {"Latin-1 decoded",
       "0A\n# caf\xE9\n1B\n# na\xEFve 0b\n",
       "0A\n# café\n1B\n# naïve 0b\n",
       Change::not_utf_8,
       {2, 4},
       false,
       "not UTF-8 arrive in the editor as other characters, "
       "on 2 lines, from line 2."},
      {"replaced by U+FFFD",
       "0A \xC3 1B\n",
       "0A \xEF\xBF\xBD 1B\n",
       Change::not_utf_8,
       {1},
       false,
       "on line 1."},
      {"a byte order mark and bytes that are not UTF-8",
       "\xEF\xBB\xBF"
       "0A\n\xE9\n",
       "0A\n\xC3\xA9\n",
       Change::not_utf_8,
       {1, 2},
       false,
       "on 2 lines, from line 1."},
      {"another text than the file's",
       "0A\n1B\n",
       "0A\n1C\n2D\n",
       Change::other,
       {2, 3, 4},
       false,
       "differs from the file on disk on 3 lines, from line 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiskDecoding decoding = compare_with_disk(c.disk, c.sent);
    EXPECT_EQ(decoding.change, c.change);
    EXPECT_EQ(decoding.lines, c.lines);
    EXPECT_EQ(decoding.all_lines, c.all_lines);
    // Goes one past the highest line listed, 4, so that changed_line is also asked about lines it
    // must deny.
    for (std::uint64_t line = 1; line <= 5; ++line) {
      const bool listed = std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
      EXPECT_EQ(decoding.changed_line(line), c.all_lines || listed) << line;
    }
    const Json diagnostic = decoding_diagnostic(decoding);
    if (c.change == Change::none) {
      EXPECT_TRUE(diagnostic.is_null());
      continue;
    }
    EXPECT_EQ(diagnostic["code"], "editor-decoding");
    EXPECT_EQ(diagnostic["severity"], 2);
    EXPECT_EQ(diagnostic["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
    const std::string message = diagnostic["message"];
    EXPECT_NE(message.find("`hextab-check --fix`"), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace hextab::lsp
