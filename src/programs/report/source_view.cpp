/*
 * Builds the terminal form of a finding as strings and writes nothing itself. location_line makes
 * the first line; source_lines makes those under it, using shown_line's table of starting columns
 * to turn byte positions into screen columns for the caret. Widths are measured before painted
 * adds colour sequences, so these never shift the alignment.
 */
#include "programs/report/source_view.hpp"

#include <algorithm>
#include <cstdio>

namespace hextab::view {
namespace {

constexpr std::size_t tab_width = 8;
constexpr std::size_t least_number_width = 4;  // of the gutter, as gcc has it

std::string painted(std::string_view text, std::string_view style, bool colour) {
  if (!colour || text.empty()) return std::string(text);
  std::string out(style);
  out.append(text);
  out.append(sgr::reset);
  return out;
}

// " NNNN | " for a source line, " " and as many spaces " | " for the rest.
std::string gutter(std::uint64_t line_number, std::size_t width, bool numbered) {
  const std::string number = numbered ? std::to_string(line_number) : std::string();
  std::string margin(1 + width - number.size(), ' ');
  margin.append(number).append(" | ");
  return margin;
}

}  // namespace

std::optional<When> when_named(std::string_view name) {
  if (name == "auto") return When::automatic;
  if (name == "always") return When::always;
  if (name == "never") return When::never;
  return std::nullopt;
}

bool colour_wanted(When when, bool terminal_takes_colour, const char* no_color) {
  // An explicit always or never overrides both the terminal and NO_COLOR.
  if (when != When::automatic) return when == When::always;
  const bool no_colour_asked = no_color != nullptr && no_color[0] != '\0';
  return terminal_takes_colour && !no_colour_asked;
}

bool source_wanted(When when, bool is_terminal) {
  return when == When::automatic ? is_terminal : when == When::always;
}

std::string location_line(std::string_view name, std::uint64_t line, std::uint64_t column,
                          bool warning, std::string_view text, std::string_view code, bool colour) {
  const std::string_view severity_style = warning ? sgr::warning : sgr::note;
  std::string out =
      painted(std::string(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ":",
              sgr::location, colour);
  out += ' ';
  out += painted(warning ? "warning:" : "note:", severity_style, colour);
  out += ' ';
  out.append(text);
  if (!code.empty()) {
    out += " [";
    out += painted(code, severity_style, colour);
    out += ']';
  }
  return out + "\n";
}

ShownLine shown_line(std::string_view stored) {
  ShownLine shown;
  shown.starts.reserve(stored.size() + 1);
  for (const char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    shown.starts.push_back(shown.text.size());
    if (byte == '\t') {
      // Every character in `text` is one column wide, so its size is the current column: at 3 a
      // tab adds 5 spaces, at 8 a full 8.
      shown.text.append(tab_width - shown.text.size() % tab_width, ' ');
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown.text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown.text += escaped;
    }
  }
  // This extra entry lets a caret stand just past the last byte, and an empty line still has a
  // column 0.
  shown.starts.push_back(shown.text.size());
  return shown;
}

std::string source_lines(std::uint64_t line_number, std::string_view stored, std::uint64_t column,
                         std::uint64_t length, std::string_view fix_text, bool colour,
                         bool goes_on) {
  const ShownLine shown = shown_line(stored);
  const std::size_t width = std::max(std::to_string(line_number).size(), least_number_width);
  const std::size_t bytes = stored.size();
  // In 64 bits, so that no column is cut to a 32-bit size_t before it is
  // bounded by the line.
  const auto first =
      static_cast<std::size_t>(std::min<std::uint64_t>(column > 0 ? column - 1 : 0, bytes));
  // A range past the stored line is cut at its end: column 7 with length 9 in an 11-byte line
  // gives first 6, last 11.
  const auto last = static_cast<std::size_t>(std::min<std::uint64_t>(first + length, bytes));
  const std::size_t caret_at = shown.starts[first];
  // Counted in shown columns, so one byte shown as \xNN gets a mark four wide; a length of 0 makes
  // both ends equal, hence the least of 1.
  const std::size_t caret_width = std::max<std::size_t>(shown.starts[last] - caret_at, 1);

  std::string out = gutter(line_number, width, true) + shown.text + (goes_on ? " ...\n" : "\n");
  out += gutter(line_number, width, false) + std::string(caret_at, ' ') +
         painted(std::string(1, '^').append(caret_width - 1, '~'), sgr::caret, colour) + "\n";
  if (fix_text.empty()) return out;
  if (fix_text.find('\n') == std::string_view::npos) {
    out += gutter(line_number, width, false) + std::string(caret_at, ' ') +
           painted(shown_line(fix_text).text, sgr::fix_it, colour) + "\n";
    return out;
  }
  std::size_t at = 0;
  // A final line feed adds no empty line: after "a\nb\n" `at` is 4, the size, and the loop ends
  // with two lines shown.
  while (at < fix_text.size()) {
    std::size_t end = std::min(fix_text.find('\n', at), fix_text.size());
    std::string_view fix_line = fix_text.substr(at, end - at);
    // Left in, the CR would be shown as \x0D.
    if (fix_line.ends_with('\r')) fix_line.remove_suffix(1);
    out += gutter(line_number, width, false) +
           painted(shown_line(fix_line).text, sgr::fix_it, colour) + "\n";
    at = end + 1;
  }
  return out;
}

}  // namespace hextab::view
