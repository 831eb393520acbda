// hextab TABLE OUTPUT: writes the bytes that a text table of hex pairs spells.
#include <cstdio>
#include <cstring>
#include <string>

#include "converter.hpp"
#include "platform.hpp"

namespace {

// The tool's two messages, GBK-encoded, written unchanged.
constexpr char no_file_named[] = "\xC3\xBB\xD3\xD0\xD6\xB8\xB6\xA8\xCE\xC4\xBC\xFE\xA3\xA1\n";
constexpr char table_too_long[] = "\xCE\xC4\xBC\xFE\xB3\xAC\xB3\xA4\xA3\xA1\n";

constexpr int failure_status = -1;

// Both streams are the C runtime's text streams: on Windows a line feed goes
// out as CR LF, every other byte as it is, in whatever code page the console
// has.
void write_line(std::FILE* stream, const char* bytes, std::size_t size) {
  std::fwrite(bytes, 1, size, stream);
  std::fflush(stream);
}

int say(const char* message, std::size_t size) {
  write_line(stdout, message, size);
  return failure_status;
}

}  // namespace

int main(int argc, char** argv) {
  hextab::platform::start_up();
  if (argc < 3 || argv[1][0] == '\0') return say(no_file_named, sizeof no_file_named - 1);

  const hextab::RunResult result = hextab::convert_table(argv[1], argv[2]);
  switch (result.outcome) {
    case hextab::Outcome::converted:
      return 0;
    case hextab::Outcome::too_long:
      return say(table_too_long, sizeof table_too_long - 1);
    case hextab::Outcome::failed:
      break;
  }
  const std::string line =
      "hextab: " + result.failure.name + ": " + std::strerror(result.failure.error) + "\n";
  write_line(stderr, line.data(), line.size());
  return failure_status;
}
