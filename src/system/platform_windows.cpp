// Windows (built with MinGW-w64): the process (its start, its arguments)
// and the names it shows; the files are in platform_windows_files.cpp and the
// console in platform_windows_console.cpp. Files go through C runtime
// descriptors in binary mode, so the tool's own text layer sees the same
// bytes as on Linux. Names are UTF-8 here, made from the UTF-16 command line,
// and reach the W functions as UTF-16 again: any name that exists can be
// used, whatever the ANSI code page.
#include <windows.h>
// After <windows.h>:
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "system/platform.hpp"
#include "system/platform_windows_internal.hpp"
#include "system/utf16.hpp"

extern "C" {
// msvcrt.dll's split of the command line into argv, in UTF-16; main()'s argv
// comes from the same split in the ANSI code page. The last argument sets
// the new-handler mode (0, the default: a failed malloc returns null).
struct MsvcrtStartupInfo {
  int new_mode;
};
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                                 int expand_wildcards, MsvcrtStartupInfo* info);
}

namespace hextab::platform {

std::string utf8_of(const wchar_t* text, std::size_t length) {
  return utf8_from_utf16({reinterpret_cast<const char16_t*>(text), length});
}

std::string utf8_of(const wchar_t* text) {
  return utf8_of(text, std::wcslen(text));
}

std::wstring utf16_of(const char* name) {
  const std::u16string units = utf16_from_utf8(name);
  return {reinterpret_cast<const wchar_t*>(units.data()), units.size()};
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    default:
      return EIO;
  }
}

int last_errno() {
  return errno_of(GetLastError());
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  MsvcrtStartupInfo info{0};
  // Not every msvcrt.dll returns a status: the arguments tell.
  __wgetmainargs(&count, &arguments, &environment, 0, &info);
  if (arguments == nullptr || count < 0) return {argv, argv + argc};
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back(utf8_of(arguments[i]));
  return names;
}

std::string uri_path(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  // A drive's root (C:/...) is absolute, and so is a name from the root of
  // the current drive (/...), which has no letter to give.
  if (path.size() > 2 && path[1] == ':' && path[2] == '/') path.insert(0, "/");
  return path;
}

std::string printable_name(const std::string& name) {
  const std::wstring wide = utf16_of(name.c_str());
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                       0, nullptr, &lossy);
  if (size <= 0 || lossy) return name;
  std::string ansi(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, ansi.data(), size, nullptr,
                      nullptr);
  return ansi;
}

// The .zip holds bin\hextab.exe and, beside that folder, the manual as text.
const char manual_location[] = "manual: hextab.txt, beside the bin folder";

std::string current_folder() {
  wchar_t* const folder = ::_wgetcwd(nullptr, 0);
  if (folder == nullptr) return {};
  std::string name = utf8_of(folder);
  std::free(folder);
  return name;
}

bool backslash_separates_names() {
  return true;
}

std::string temp_folder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
  if (length == 0 || length >= std::size(folder)) return ".";
  while (length > 1 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) --length;
  return utf8_of(folder, length);
}

// A name on a drive with no disk in it fails with an error, not a dialog box.
void start_up() {
  // A standard handle that the process was started without leaves its C
  // runtime descriptor open on no handle, where every write fails: NUL
  // takes its place, as /dev/null does on POSIX systems.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    const intptr_t handle = ::_get_osfhandle(descriptor);
    if (handle != -1 && handle != -2 && handle != 0) continue;
    const int null = ::_open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0) continue;
    if (null != descriptor) {
      ::_dup2(null, descriptor);
      ::_close(null);
    }
  }
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
  SetConsoleCtrlHandler(end_on_interrupt, TRUE);
}

}  // namespace hextab::platform
