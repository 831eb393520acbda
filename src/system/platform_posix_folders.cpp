// Linux and other POSIX systems: the names in a folder, for hextab-check's
// walk of the folders it is given.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "system/platform.hpp"

namespace hextab::platform {
namespace {

// What stands at `path`: a link is followed to a file only, so that a walk
// never enters a folder twice or loops.
EntryKind kind_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return EntryKind::other;
  if (S_ISDIR(status.st_mode)) return EntryKind::folder;
  if (S_ISLNK(status.st_mode)) {
    if (::stat(path.c_str(), &status) != 0) return EntryKind::other;
    return S_ISREG(status.st_mode) ? EntryKind::file : EntryKind::other;
  }
  return S_ISREG(status.st_mode) ? EntryKind::file : EntryKind::other;
}

}  // namespace

int list_folder(const char* name, std::vector<FolderEntry>& entries) {
  DIR* const folder = ::opendir(name);
  if (folder == nullptr) return errno;
  std::string path = name;
  if (!path.empty() && path.back() != '/') path += '/';
  const std::size_t folder_length = path.size();
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* const entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* const entry_name = entry->d_name;
    if (std::strcmp(entry_name, ".") == 0 || std::strcmp(entry_name, "..") == 0) continue;
    EntryKind kind = EntryKind::other;
    // Most file systems say what an entry is in the listing itself: no
    // look at each file.
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::file;
        break;
      case DT_DIR:
        kind = EntryKind::folder;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        path.resize(folder_length);
        path += entry_name;
        kind = kind_at(path);
        break;
      default:
        break;
    }
    entries.push_back({entry_name, kind});
  }
  ::closedir(folder);
  return error;
}

bool is_folder(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace hextab::platform
