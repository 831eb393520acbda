// Windows (built with MinGW-w64). Files go through C runtime descriptors in
// binary mode, so the tool's own text layer sees the same bytes as on Linux;
// names are the ANSI code page bytes that main() receives, used with the A
// functions as they are.
#include <windows.h>
// After <windows.h>:
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform.hpp"

namespace hextab::platform {
namespace {

// The errno value closest to a Win32 error, for the calls that report one.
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
      return EPIPE;
    default:
      return EIO;
  }
}

int last_errno() {
  return errno_of(GetLastError());
}

bool is_folder(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The C runtime refuses to open a folder with EACCES; Linux says what it is.
int open_error(const char* name) {
  const int error = errno;
  return error == EACCES && is_folder(name) ? EISDIR : error;
}

// Everything up to and including the last path separator (or "X:" alone),
// walking by characters: in a double-byte code page such as 936 a trail
// byte may be 0x5C, the backslash.
std::string folder_prefix_of(const std::string& path) {
  std::size_t end = 0;
  if (path.size() >= 2 && path[1] == ':') end = 2;
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    if (c == '\\' || c == '/') {
      end = at + 1;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && at + 1 < path.size()) {
      ++at;
    }
  }
  return path.substr(0, end);
}

// Names in the device namespace (\\.\COM1, \\.\pipe\name) and the DOS
// device names that the system maps there (NUL, CON, COM1, C:\dir\NUL.txt,
// ...): none can be replaced, and opening one to look at it may already act
// on it. "\\.\X:\..." is an ordinary path through the same namespace.
bool names_a_device(const char* name) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  if (std::strncmp(full, "\\\\.\\", 4) != 0) return false;
  const bool drive_path = full[4] != '\0' && full[5] == ':' && (full[6] == '\\' || full[6] == '\0');
  return !drive_path;
}

// Set while a temporary file exists; read by the console control handler,
// which runs on a thread of its own, so a plain buffer.
char interrupted_temp[MAX_PATH + 64];

// Removes the file and ends the process as an interrupted one ends, with
// STATUS_CONTROL_C_EXIT. It ends it itself: the default handler under Wine
// exits with 0 on Ctrl-C, which would read as success. TerminateProcess, not
// ExitProcess: the main thread may hold a C runtime lock that an orderly
// exit would wait for, and nothing is left to flush.
BOOL WINAPI remove_temp_on_signal(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // The file is open with FILE_SHARE_DELETE: it goes once the process ends
  // and its handle with it.
  if (interrupted_temp[0] != '\0') DeleteFileA(interrupted_temp);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

int File::close() {
  if (handle_ < 0) return 0;
  const int result = ::_close(handle_);
  handle_ = -1;
  return result == 0 ? 0 : errno;
}

File::ReadResult File::read(std::uint8_t* buffer, std::size_t capacity) {
  const auto want = static_cast<unsigned>(capacity < INT_MAX ? capacity : INT_MAX);
  const int got = ::_read(handle_, buffer, want);
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

int File::write_all(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const auto want = static_cast<unsigned>(size < INT_MAX ? size : INT_MAX);
    const int put = ::_write(handle_, bytes, want);
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;  // a full disk can look like this
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int open_for_reading(const char* name, File& file) {
  const int handle = ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) return open_error(name);
  file = File(handle);
  return 0;
}

int open_for_writing(const char* name, File& file) {
  const int handle = ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
  if (handle < 0) return open_error(name);
  file = File(handle);
  return 0;
}

// Letter case never tells two files apart here: the folded comparison alone
// decides.
bool case_variants_are_one_file(const char*, const char*) {
  return true;
}

OutputTarget locate_output(const char* name) {
  OutputTarget target{name, FileKind::missing, 0};
  if (target.path.empty()) {
    target.error = ENOENT;
    return target;
  }
  if (names_a_device(name)) {  // written as it is
    target.kind = FileKind::other;
    return target;
  }
  // Access 0 reads metadata only; the folder flag lets a folder open too.
  const HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Not there yet: created on success. A missing folder shows when the
    // temporary file cannot be created in it, as on Linux.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      target.error = errno_of(error);
    }
    return target;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = GetFileType(handle);
  const bool known = type != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info);
  const DWORD error = known ? 0 : GetLastError();
  if (type == FILE_TYPE_DISK && known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A symbolic link: replace the file it leads to, not the link.
    char final_path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(handle, final_path, sizeof final_path, 0);
    if (length > 0 && length < sizeof final_path) target.path.assign(final_path, length);
  }
  CloseHandle(handle);
  if (!known) {
    target.error = errno_of(error);
    return target;
  }
  if (type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    target.kind = FileKind::other;  // a console, a pipe, a folder
    return target;
  }
  target.kind = FileKind::regular;
  // A read-only file stays as protected as writing into it would leave it.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) target.error = EACCES;
  return target;
}

int create_temp_beside(const std::string& target, File& file, std::string& temp_path) {
  const std::string prefix = folder_prefix_of(target);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[40];
    std::snprintf(unique, sizeof unique, ".hextab-%08lX%04X.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  (static_cast<unsigned>(GetTickCount()) + counter++) & 0xFFFFu);
    temp_path = prefix + unique;
    // Shared for deletion only, so that the control handler can remove it.
    const HANDLE handle = CreateFileA(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      temp_path.clear();
      return errno_of(error);
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
      const int error = errno;
      CloseHandle(handle);
      DeleteFileA(temp_path.c_str());
      temp_path.clear();
      return error;
    }
    file = File(descriptor);
    if (temp_path.size() < sizeof interrupted_temp) {
      std::memcpy(interrupted_temp, temp_path.c_str(), temp_path.size() + 1);
      SetConsoleCtrlHandler(remove_temp_on_signal, TRUE);
    }
    return 0;
  }
  temp_path.clear();
  return EEXIST;
}

// Windows has no permission bits; what a file keeps are its attributes. The
// new file takes the hidden, system and other flags of the one it replaces
// (never read-only: such a file is not replaced at all). A new name gets
// what any newly created file gets.
int match_permissions(File& temp, const std::string& target, FileKind kind) {
  if (kind != FileKind::regular) return 0;
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_errno();
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes & kept;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(temp.handle()));
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return last_errno();
  return 0;
}

// One rename within the folder: the name holds the old file until the new
// one takes its place. (ReplaceFile keeps more of the old file's metadata,
// but goes through steps that can fail in between, leaving nothing under
// the name.) Without MOVEFILE_COPY_ALLOWED it never falls back to copying.
int replace_file(const std::string& temp_path, const std::string& target) {
  if (MoveFileExA(temp_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  return last_errno();
}

// Windows has no call that starts writing a range out without waiting for
// the disk; the hint does nothing here.
void start_writing_out(File&, std::uint64_t, std::uint64_t) {}

void remove_file(const std::string& path) {
  DeleteFileA(path.c_str());
}

void disown_on_interrupt() {
  if (interrupted_temp[0] == '\0') return;
  SetConsoleCtrlHandler(remove_temp_on_signal, FALSE);
  interrupted_temp[0] = '\0';
}

// The .zip holds bin\hextab.exe and, beside that folder, the manual as text.
const char manual_location[] = "manual: hextab.txt, beside the bin folder";

// A console shows any text given to it as UTF-16, whatever its code page.
// The line feeds go out as CR LF, as the text stream writes them.
bool write_to_terminal(std::FILE* stream, std::string_view line) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    return false;
  wchar_t wide[256];
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()),
                          wide, static_cast<int>(std::size(wide)));
  if (length <= 0) return false;
  wchar_t shown[2 * std::size(wide)];
  DWORD size = 0;
  for (int at = 0; at < length; ++at) {
    if (wide[at] == L'\n') shown[size++] = L'\r';
    shown[size++] = wide[at];
  }
  std::fflush(stream);
  DWORD written = 0;
  return WriteConsoleW(handle, shown, size, &written, nullptr) != 0;
}

// A name on a drive with no disk in it fails with an error, not a dialog box.
void start_up() {
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
}

}  // namespace hextab::platform
