// hextab-lsp: the language server, speaking the Language Server Protocol
// over standard input and output until the client says exit. Nothing but
// the protocol goes to standard output; what the server notes goes to
// standard error, a line each.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "programs/lsp/language_server.hpp"
#include "programs/lsp/standard_streams.hpp"
#include "system/platform.hpp"

#ifndef HEXTAB_VERSION
#define HEXTAB_VERSION "unknown"
#endif

namespace {

namespace platform = hextab::platform;
namespace lsp = hextab::lsp;

constexpr char program[] = "hextab-lsp";
constexpr int usage_status = 2;

constexpr char help_text[] =
    "Usage: hextab-lsp [OPTION]\n"
    "Serves hextab-check's findings and fixes to an editor over the Language\n"
    "Server Protocol, on standard input and output. An editor starts it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Each document's settings come from the hextab.toml that hextab-check would\n"
    "take for it, then the editor's initializationOptions, then its workspace\n"
    "configuration (section hextab).\n"
    "\n"
    "Exit status: 0 when the client said shutdown before exit, 1 when it did\n"
    "not or the input ended first, 2 when the command line is wrong.\n";

// Flushes even after a short write, so an error that the stream's buffer was still hiding shows
// here. True needs both a clean flush and every byte taken.
bool write_text(std::FILE* stream, std::string_view text) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && written == text.size();
}

// Given to the server as its logger. The result of the write is dropped: standard error is the
// last place to report anything.
void log_line(std::string_view line) {
  write_text(stderr, std::string(program) + ": " + std::string(line) + "\n");
}

int usage_error(const std::string& reason) {
  write_text(stderr, std::string(program) + ": " + reason + " (see " + program + " --help)\n");
  return usage_status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::start_up();
  const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  // The first argument is the program's own name, so a size of 2 means one option.
  if (arguments.size() > 2) return usage_error("one option at most");
  if (arguments.size() == 2) {
    const std::string& option = arguments[1];
    if (option == "-h" || option == "--help" || option == "--version") {
      const bool written = write_text(
          stdout, option == "--version" ? std::string(program) + " " + HEXTAB_VERSION + "\n"
                                        : std::string(help_text));
      if (written) return 0;
      log_line("standard output: cannot be written");
      return usage_status;
    }
    return usage_error("unknown option '" + option + "'");
  }
  platform::File input = platform::standard_input();
  platform::File output = platform::standard_output();
  // The streams and the file system stand outside the try block: they outlive the server and the
  // reader built on them, and messages_out is still there to be asked for its error once run() is
  // back.
  lsp::FileInput bytes_in(input);
  lsp::FileSink messages_out(output);
  hextab::config::SystemFileSystem files;
  try {
    lsp::LanguageServer server(
        messages_out, HEXTAB_VERSION, log_line,
        {files, platform::current_folder(), platform::backslash_separates_names()});
    lsp::MessageReader reader(bytes_in);
    const int status = server.run(reader);
    // A failed write is noted only once the run is over and leaves the status as run() gave it.
    if (messages_out.error() != 0) log_line("standard output: the client stopped reading");
    return status;
  } catch (const std::bad_alloc&) {
    // By now the server and the reader are destroyed. The status is the one the help text gives
    // for a session that ended without a shutdown.
    log_line("out of memory");
    return 1;
  }
}
