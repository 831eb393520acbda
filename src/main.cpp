// hextab TABLE OUTPUT: writes the bytes that a text table of hex pairs spells.
#include <string>

#include "converter.hpp"
#include "platform.hpp"

namespace {

// The tool's two messages, GBK-encoded, written unchanged.
constexpr char no_file_named[] = "\xC3\xBB\xD3\xD0\xD6\xB8\xB6\xA8\xCE\xC4\xBC\xFE\xA3\xA1\n";
constexpr char table_too_long[] = "\xCE\xC4\xBC\xFE\xB3\xAC\xB3\xA4\xA3\xA1\n";

constexpr int failure_status = -1;

int say(const char* message, std::size_t size) {
  hextab::platform::write_to_stdout(message, size);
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
  const std::string line = "hextab: " + result.failure.name + ": " +
                           hextab::platform::describe_error(result.failure.error) + "\n";
  hextab::platform::write_to_stderr(line.data(), line.size());
  return failure_status;
}
