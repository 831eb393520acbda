// Linux and other POSIX systems: the process (its start, its arguments),
// the names it shows and the terminal; the files are in
// platform_posix_files.cpp.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/platform.hpp"

namespace hextab::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

std::string printable_name(const std::string& name) {
  return name;
}

std::string uri_path(const std::string& name) {
  return name;
}

const char manual_location[] = "manual: man hextab";

namespace {

// Asks the user's locale (LC_ALL, LC_CTYPE, LANG) without making it the
// process's: everything else keeps the C locale. The codeset is read with
// the locale in use on this thread alone, since in a statically linked
// program glibc's nl_langinfo_l() gives the C locale's whatever it is asked.
bool locale_is_utf8() {
  const locale_t users = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (users == static_cast<locale_t>(nullptr)) return false;
  const locale_t previous = ::uselocale(users);
  const bool utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  ::uselocale(previous);
  ::freelocale(users);
  return utf8;
}

}  // namespace

bool write_to_terminal(std::FILE* stream, std::string_view line) {
  if (::isatty(::fileno(stream)) == 0) return false;
  const bool ascii = std::all_of(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Other encodings get the bytes a file would: GBK shows there as it is.
  if (!ascii && !locale_is_utf8()) return false;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
  return true;
}

int write_bytes(std::FILE* stream, std::string_view bytes) {
  std::fflush(stream);
  File out(::fileno(stream));
  const int error =
      out.write_all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  out.release();  // the process's own descriptor
  return error;
}

int write_lines(std::FILE* stream, std::string_view text) {
  return write_bytes(stream, text);
}

std::size_t line_end_bytes() {
  return 1;
}

bool is_terminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) != 0;
}

bool terminal_takes_colour(std::FILE* stream) {
  if (::isatty(::fileno(stream)) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
}

std::string temp_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

std::string current_folder() {
  char* const folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) return {};
  std::string name(folder);
  std::free(folder);
  return name;
}

bool backslash_separates_names() {
  return false;
}

void start_up() {
  // A process started with descriptor 0, 1 or 2 closed would give that
  // number to the next file it opens, and then write its messages into that
  // file (a report inside the output). Each one closed gets /dev/null, at the
  // cost of one poll, which marks a closed descriptor POLLNVAL.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(standard, 3, 0) > 0) {
    for (const pollfd& descriptor : standard) {
      if ((descriptor.revents & POLLNVAL) == 0) continue;
      // The lowest number free, which is this one, since those below are open.
      const int null = ::open("/dev/null", descriptor.fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != descriptor.fd) ::close(null);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace hextab::platform
