// Windows: files and their names (opening, telling two apart, the output's
// target, the temporary file beside it and its replacing rename), and the
// console control handler that removes that file when a run is interrupted.
#include <windows.h>
// After <windows.h>:
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <iterator>

#include "system/platform.hpp"
#include "system/platform_windows_internal.hpp"

namespace hextab::platform {
namespace {

// The C runtime refuses to open a folder with EACCES; Linux says what it is.
int open_error(const char* name) {
  const int error = errno;
  return error == EACCES && is_folder(name) ? EISDIR : error;
}

// Everything up to and including the last path separator (or "X:" alone).
// In UTF-8, unlike a double-byte code page such as 936, no part of another
// character is ever 0x5C, the backslash.
std::string folder_prefix_of(const std::string& path) {
  const std::size_t end = path.find_last_of("\\/");
  if (end != std::string::npos) return path.substr(0, end + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

// Names in the device namespace (\\.\COM1, \\.\pipe\name) and the DOS
// device names that the system maps there (NUL, CON, COM1, C:\dir\NUL.txt,
// ...): none can be replaced, and opening one to look at it may already act
// on it. "\\.\X:\..." is an ordinary path through the same namespace.
bool names_a_device(const std::wstring& name) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  if (std::wcsncmp(full, L"\\\\.\\", 4) != 0) return false;
  const bool drive_path =
      full[4] != L'\0' && full[5] == L':' && (full[6] == L'\\' || full[6] == L'\0');
  return !drive_path;
}

// The name of the temporary file while it exists, for the console control
// handler, which runs on a thread of its own: a plain buffer, written in
// full before temp_exists says so.
wchar_t interrupted_temp[32768];
std::atomic<bool> temp_exists{false};
// Held from just before the temporary file is created until the handler
// knows it, and by the handler: a Ctrl-C in between waits until the file
// can be removed, as the POSIX side blocks its signals over the same steps.
SRWLOCK temp_lock = SRWLOCK_INIT;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a name to look at what it leads to (access 0 reads metadata only;
// the folder flag lets a folder open too). Symbolic links are followed.
HANDLE open_to_look_at(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// The full path of the file that `handle` is open on, through every
// symbolic link on the way; empty if the system cannot tell.
std::string final_path_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) return utf8_of(path.data(), length);
    path.resize(length);  // what it needs, with the terminating NUL
  }
}

// A symbolic link to a file that is not there yet cannot be opened, yet it
// is in its folder: Windows lists it as a link; Wine, which follows the
// Linux link beneath and cannot open it either, says ERROR_NO_MORE_FILES
// where a name that is not there at all gives ERROR_FILE_NOT_FOUND. Neither
// tells where it leads: the file it names is created through it, long
// enough to ask for its path, and removed again. Returns that path, or
// empty when the name is no such link; `error` tells why the file the link
// names cannot be made.
std::string dangling_link_target(const std::wstring& name, int& error) {
  // Wildcards would make the search below find other names.
  if (name.find_first_of(L"*?<>\"") != std::wstring::npos) return {};
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(name.c_str(), &found);
  bool link = false;
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
  } else {
    link = GetLastError() == ERROR_NO_MORE_FILES;
  }
  if (!link) return {};
  const HANDLE made = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    error = last_errno();
    return {};
  }
  std::string path = final_path_of(made);
  // Empty, it is the one made here (a file with bytes came meanwhile, and
  // stays); removed through its handle, never by a name.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(made, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(made, FileDispositionInfo, &remove, sizeof remove);
  }
  CloseHandle(made);
  if (path.empty()) error = ENOENT;
  return path;
}

}  // namespace

// Ends the process as an interrupted one ends, with STATUS_CONTROL_C_EXIT,
// after removing the temporary file if there is one. Installed for the whole
// run: the default handler under Wine exits with 0 on Ctrl-C, which would
// read as success. TerminateProcess, not ExitProcess: the main thread may
// hold a C runtime lock that an orderly exit would wait for, and nothing is
// left to flush.
BOOL WINAPI end_on_interrupt(DWORD event) {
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
  // and its handle with it. The lock is kept: nothing runs after this.
  AcquireSRWLockExclusive(&temp_lock);
  if (temp_exists.load()) DeleteFileW(interrupted_temp);
  restore_console_mode();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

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

int File::seek_to_start() {
  return ::_lseeki64(handle_, 0, SEEK_SET) == 0 ? 0 : errno;
}

int open_for_reading(const char* name, File& file) {
  const int handle = ::_wopen(utf16_of(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) return open_error(name);
  file = File(handle);
  return 0;
}

int open_for_writing(const char* name, File& file) {
  const int handle =
      ::_wopen(utf16_of(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
  if (handle < 0) return open_error(name);
  file = File(handle);
  return 0;
}

namespace {

// The volume serial number and the file index: what tells two files apart.
bool identify(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  const std::wstring wide = utf16_of(name);
  if (names_a_device(wide)) return false;  // opening one may act on it
  const HANDLE handle = open_to_look_at(wide);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

namespace {

FileStamp stamp_from(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.identity = {info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

}  // namespace

int stamp_of(File& file, FileStamp& stamp) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  if (!GetFileInformationByHandle(handle, &info)) return last_errno();
  stamp = stamp_from(info);
  return 0;
}

int stamp_of(const char* name, FileStamp& stamp) {
  const std::wstring wide = utf16_of(name);
  if (names_a_device(wide)) return ENOENT;  // opening one may act on it
  const HANDLE handle = open_to_look_at(wide);
  if (handle == INVALID_HANDLE_VALUE) return last_errno();
  BY_HANDLE_FILE_INFORMATION info{};
  const int error = GetFileInformationByHandle(handle, &info) ? 0 : last_errno();
  CloseHandle(handle);
  if (error == 0) stamp = stamp_from(info);
  return error;
}

bool case_variants_are_one_file(const char* first, const char* second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return identify(first, a) && identify(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool names_open_file(const char* name, File& file) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
  BY_HANDLE_FILE_INFORMATION opened{};
  BY_HANDLE_FILE_INFORMATION named{};
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, &opened) && identify(name, named) &&
         opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         opened.nFileIndexHigh == named.nFileIndexHigh &&
         opened.nFileIndexLow == named.nFileIndexLow;
}

OutputTarget locate_output(const char* name) {
  OutputTarget target{name, FileKind::missing, 0};
  if (target.path.empty()) {
    target.error = ENOENT;
    return target;
  }
  const std::wstring wide = utf16_of(name);
  if (names_a_device(wide)) {  // written as it is
    target.kind = FileKind::other;
    return target;
  }
  const HANDLE handle = open_to_look_at(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Not there yet: created on success. A missing folder shows when the
    // temporary file cannot be created in it, as on Linux.
    if (error == ERROR_FILE_NOT_FOUND) {
      std::string linked = dangling_link_target(wide, target.error);
      if (!linked.empty()) target.path = std::move(linked);
    } else if (error != ERROR_PATH_NOT_FOUND) {
      target.error = errno_of(error);
    }
    return target;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = GetFileType(handle);
  const bool known = type != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info);
  const DWORD error = known ? 0 : GetLastError();
  // Through any symbolic link: the file it leads to is replaced, the link
  // stays. (Under Wine a Linux link looks like the file itself.)
  std::string final_path = type == FILE_TYPE_DISK && known ? final_path_of(handle) : std::string();
  if (!final_path.empty()) target.path = std::move(final_path);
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
    const std::wstring wide = utf16_of(temp_path.c_str());
    // A Ctrl-C waits from here until the handler knows the file: one that
    // came between the creation and the record would leave it behind.
    AcquireSRWLockExclusive(&temp_lock);
    // Shared for deletion only, so that the control handler can remove it.
    // Readable too: what is written may be read back through this handle.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD create_error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (handle != INVALID_HANDLE_VALUE && wide.size() < std::size(interrupted_temp)) {
      std::wmemcpy(interrupted_temp, wide.c_str(), wide.size() + 1);
      temp_exists.store(true);
    }
    ReleaseSRWLockExclusive(&temp_lock);
    if (handle == INVALID_HANDLE_VALUE) {
      if (create_error == ERROR_FILE_EXISTS || create_error == ERROR_ALREADY_EXISTS) continue;
      temp_path.clear();
      return errno_of(create_error);
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
      const int error = errno;
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      disown_on_interrupt();
      temp_path.clear();
      return error;
    }
    file = File(descriptor);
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
  const DWORD attributes = GetFileAttributesW(utf16_of(target.c_str()).c_str());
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

// A new file is its creator's; giving it another owner takes privileges
// that a rewrite of a table should not ask for.
int match_owner(File&, const std::string&) {
  return 0;
}

// One rename within the folder: the name holds the old file until the new
// one takes its place. (ReplaceFile keeps more of the old file's metadata,
// but goes through steps that can fail in between, leaving nothing under
// the name.) Without MOVEFILE_COPY_ALLOWED it never falls back to copying.
int replace_file(const std::string& temp_path, const std::string& target) {
  if (MoveFileExW(utf16_of(temp_path.c_str()).c_str(), utf16_of(target.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  return last_errno();
}

// Windows has no call that starts writing a range out without waiting for
// the disk; the hint does nothing here.
void start_writing_out(File&, std::uint64_t, std::uint64_t) {}

void remove_file(const std::string& path) {
  DeleteFileW(utf16_of(path.c_str()).c_str());
}

void disown_on_interrupt() {
  AcquireSRWLockExclusive(&temp_lock);
  temp_exists.store(false);
  ReleaseSRWLockExclusive(&temp_lock);
}

File standard_input() {
  ::_setmode(0, _O_BINARY);
  return File(0);
}

File standard_output() {
  ::_setmode(1, _O_BINARY);
  return File(1);
}

bool bytes_left_in_regular_file(File& file, std::uint64_t& left) {
  struct _stati64 status {};
  if (::_fstati64(file.handle(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return false;
  }
  const __int64 position = ::_lseeki64(file.handle(), 0, SEEK_CUR);
  if (position < 0) return false;
  left = position < status.st_size ? static_cast<std::uint64_t>(status.st_size - position) : 0;
  return true;
}

}  // namespace hextab::platform
