// hextab TABLE OUTPUT: writes the bytes that a text table of hex pairs spells.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/converter.hpp"
#include "system/platform.hpp"

namespace {

// The tool's two messages: fixed GBK bytes, written unchanged to a file or a
// pipe, where scripts read them; the same text in UTF-8 for a terminal.
struct Message {
  std::string_view gbk;
  std::string_view text;
};

// 没有指定文件！
constexpr Message no_file_named{
    "\xC3\xBB\xD3\xD0\xD6\xB8\xB6\xA8\xCE\xC4\xBC\xFE\xA3\xA1\n",
    "\xE6\xB2\xA1\xE6\x9C\x89\xE6\x8C\x87\xE5\xAE\x9A\xE6\x96\x87\xE4\xBB\xB6\xEF\xBC\x81\n"};
// 文件超长！
constexpr Message table_too_long{"\xCE\xC4\xBC\xFE\xB3\xAC\xB3\xA4\xA3\xA1\n",
                                 "\xE6\x96\x87\xE4\xBB\xB6\xE8\xB6\x85\xE9\x95\xBF\xEF\xBC\x81\n"};

constexpr int failure_status = -1;

// Both streams are the C runtime's text streams: on Windows a line feed goes
// out as CR LF, every other byte as it is, in whatever code page the console
// has.
void write_line(std::FILE* stream, const char* bytes, std::size_t size) {
  std::fwrite(bytes, 1, size, stream);
  std::fflush(stream);
}

// On standard output unless `stream` says otherwise.
int say(const Message& message, std::FILE* stream = stdout) {
  if (!hextab::platform::write_to_terminal(stream, message.text))
    write_line(stream, message.gbk.data(), message.gbk.size());
  return failure_status;
}

}  // namespace

int main(int argc, char** argv) {
  hextab::platform::start_up();
  // On Windows, argv holds only what the ANSI code page can spell.
  const std::vector<std::string> arguments = hextab::platform::program_arguments(argc, argv);
  if (arguments.size() < 3 || arguments[1].empty()) {
    say(no_file_named);
    // Only a person at a terminal reads this; scripts see the message alone.
    const std::string usage =
        std::string("usage: hextab TABLE OUTPUT (") + hextab::platform::manual_location + ")\n";
    hextab::platform::write_to_terminal(stderr, usage);
    return failure_status;
  }

  const hextab::RunResult result =
      hextab::convert_table(arguments[1].c_str(), arguments[2].c_str());
  switch (result.outcome) {
    case hextab::Outcome::converted:
      return 0;
    case hextab::Outcome::too_long:
      // Not into the output itself (hextab t.txt /dev/stdout >> image.bin).
      return say(table_too_long, result.output_is_standard_output ? stderr : stdout);
    case hextab::Outcome::failed:
      break;
  }
  const std::string reason = std::strerror(result.failure.error);
  // A terminal shows the name as the text it is (on Windows any name, at a
  // console); a file or a pipe gets it as names are shown there.
  if (hextab::platform::write_to_terminal(stderr,
                                          "hextab: " + result.failure.name + ": " + reason + "\n"))
    return failure_status;
  const std::string line =
      "hextab: " + hextab::platform::printable_name(result.failure.name) + ": " + reason + "\n";
  write_line(stderr, line.data(), line.size());
  return failure_status;
}
