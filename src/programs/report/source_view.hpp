// A finding as a compiler shows a diagnostic at a terminal: the location
// line, then the source line in a gutter that carries its number, a caret
// line under the word and the fix-it under that, in gcc 12's layout and
// colours:
//
//   t.hex:1:7: warning: '0c' gives no byte: lower case is not a digit [lower-case]
//       1 | 23 11 0c 03
//         |       ^~
//         |       0C
//
// Pure text: what decides whether to show it, and the strings themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hextab::view {

// --color= and --source=.
enum class When : std::uint8_t { automatic, always, never };
std::optional<When> when_named(std::string_view name);  // "auto", "always", "never"

// auto: standard output is a terminal that takes colour (on Linux, TERM set
// and not "dumb"; on a Windows console, one that takes virtual terminal
// sequences) and NO_COLOR is unset or empty.
bool colour_wanted(When when, bool terminal_takes_colour, const char* no_color);
// auto: standard output is a terminal.
bool source_wanted(When when, bool is_terminal);

// The SGR sequences, as gcc writes them (each followed by "erase to the end
// of the line", so that a wrapped line keeps no colour of its own).
namespace sgr {
inline constexpr std::string_view location = "\033[01m\033[K";
inline constexpr std::string_view warning = "\033[01;35m\033[K";
inline constexpr std::string_view note = "\033[01;36m\033[K";
inline constexpr std::string_view caret = "\033[01;32m\033[K";
inline constexpr std::string_view fix_it = "\033[32m\033[K";
inline constexpr std::string_view reset = "\033[m\033[K";
}  // namespace sgr

// "NAME:LINE:COLUMN: warning: TEXT [CODE]" and a line feed; without
// colour, byte for byte the line that editors and CI parse. No brackets
// when `code` is empty.
std::string location_line(std::string_view name, std::uint64_t line, std::uint64_t column,
                          bool warning, std::string_view text, std::string_view code, bool colour);

// A stored line as the terminal shows it: printable ASCII as it is, a tab
// as spaces to the next multiple of 8, any other byte as \xNN (as in the
// finding's text), so that every byte has a known place.
struct ShownLine {
  std::string text;
  // Where each byte of the line begins in `text`, in columns from 0; one
  // more entry, at the end, gives the width of the whole.
  std::vector<std::size_t> starts;
};
ShownLine shown_line(std::string_view stored);

// The gutter lines under a finding: the source line (`stored`, without its
// line end), the caret under the `length` bytes from byte column `column`
// (from 1; a length of 0 gives one caret, for an insertion), and the fix-it
// `fix_text` under them when it is not empty. A fix-it of several lines (a
// wrap) shows each from the start of the line. Each line ends in a line feed.
// A line that `goes_on` past what is held of it ends in " ...".
std::string source_lines(std::uint64_t line_number, std::string_view stored, std::uint64_t column,
                         std::uint64_t length, std::string_view fix_text, bool colour,
                         bool goes_on = false);

}  // namespace hextab::view
