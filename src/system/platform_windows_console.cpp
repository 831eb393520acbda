// Windows: the console and the standard streams: text to a console as
// UTF-16, lines to a file or a pipe through the handle, colour.
#include <windows.h>
// After <windows.h>:
#include <io.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/platform.hpp"
#include "system/platform_windows_internal.hpp"

namespace hextab::platform {
namespace {

// A console whose mode terminal_takes_colour changed, and the mode it had:
// set back when the process ends, so that the console is left as it was.
std::atomic<HANDLE> changed_console{nullptr};
DWORD console_mode_before = 0;

}  // namespace

void restore_console_mode() {
  const HANDLE console = changed_console.exchange(nullptr);
  if (console != nullptr) SetConsoleMode(console, console_mode_before);
}

// A console shows any text given to it as UTF-16, whatever its code page.
// The line feeds go out as CR LF, as the text stream writes them.
bool write_to_terminal(std::FILE* stream, std::string_view line) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    return false;
  if (line.size() > INT_MAX / 2) return false;
  const int size = static_cast<int>(line.size());
  // As long as the text needs, however long a name in it is.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, wide.data(), length);
  std::wstring shown;
  shown.reserve(2 * wide.size());
  for (const wchar_t unit : wide) {
    if (unit == L'\n') shown += L'\r';
    shown += unit;
  }
  std::fflush(stream);
  DWORD written = 0;
  return WriteConsoleW(handle, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr) !=
         0;
}

namespace {

// Through the handle: the C runtime writes a text stream's line ends in
// pieces of its own size, which would end writes inside lines, and reports
// a pipe that its reader closed as EINVAL.
int write_through_handle(std::FILE* stream, std::string_view bytes) {
  std::fflush(stream);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return EBADF;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const auto want = static_cast<DWORD>(left < (DWORD{1} << 30) ? left : DWORD{1} << 30);
    DWORD written = 0;
    if (!WriteFile(handle, at, want, &written, nullptr)) return last_errno();
    if (written == 0) return ENOSPC;
    at += written;
    left -= written;
  }
  return 0;
}

}  // namespace

int write_lines(std::FILE* stream, std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return write_through_handle(stream, lines);
}

int write_bytes(std::FILE* stream, std::string_view bytes) {
  return write_through_handle(stream, bytes);
}

std::size_t line_end_bytes() {
  return 2;
}

bool is_terminal(std::FILE* stream) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool terminal_takes_colour(std::FILE* stream) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return false;
  }
  constexpr DWORD virtual_terminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if ((mode & virtual_terminal) != 0) return true;
  // An older console refuses the mode, and shows such sequences as text.
  if (SetConsoleMode(handle, mode | virtual_terminal) == 0) return false;
  if (changed_console.load() == nullptr) {
    console_mode_before = mode;
    changed_console.store(handle);
    std::atexit(restore_console_mode);
  }
  return true;
}

}  // namespace hextab::platform
