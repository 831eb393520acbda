// Windows: the names in a folder, for hextab-check's walk of the folders it
// is given.
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "system/platform.hpp"
#include "system/platform_windows_internal.hpp"

namespace hextab::platform {

int list_folder(const char* name, std::vector<FolderEntry>& entries) {
  std::wstring pattern = utf16_of(name);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  // The short 8.3 names are not asked for, and the listing comes in large
  // pieces.
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An empty folder has no entry at all where its root has no "." either.
    return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
  }
  int error = 0;
  do {
    const wchar_t* const entry_name = found.cFileName;
    if (std::wcscmp(entry_name, L".") == 0 || std::wcscmp(entry_name, L"..") == 0) continue;
    const DWORD attributes = found.dwFileAttributes;
    EntryKind kind = EntryKind::file;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction or a link to a folder is not entered, as a link is not
      // on POSIX systems.
      kind =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::other : EntryKind::folder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::other;
    }
    entries.push_back({utf8_of(entry_name), kind});
  } while (FindNextFileW(search, &found));
  const DWORD last = GetLastError();
  if (last != ERROR_NO_MORE_FILES) error = errno_of(last);
  FindClose(search);
  return error;
}

bool is_folder(const char* name) {
  const DWORD attributes = GetFileAttributesW(utf16_of(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace hextab::platform
