// Linux and other POSIX systems: files and their names (opening, telling
// two apart, the output's target through links and the process's own
// descriptors, the temporary file beside it and its replacing rename), and
// the signals that remove that file when a run is interrupted. The process
// and the terminal are in platform_posix.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "system/platform.hpp"

namespace hextab::platform {
namespace {

constexpr int max_link_hops = 40;

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Set while a temporary file exists; read by the signal handler, so a plain
// buffer rather than a std::string.
char interrupted_temp[4096];

// The signals that ask a run to stop (Ctrl-C, Ctrl-\, kill's default, a
// closed terminal): each removes the temporary file before the run ends.
constexpr int interrupt_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction previous_actions[std::size(interrupt_signals)];

extern "C" void remove_temp_and_die(int signal_number) {
  if (interrupted_temp[0] != '\0') unlink(interrupted_temp);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A signal the caller chose to ignore stays ignored. Each handler is set by
// the call that returns the old action, one system call on every run; the
// rare ignored signal gets its old action back at once, while the caller
// (create_temp_beside) still blocks interrupts.
void set_interrupt_handlers(bool removing) {
  for (std::size_t i = 0; i < std::size(interrupt_signals); ++i) {
    if (removing) {
      struct sigaction action {};
      action.sa_handler = remove_temp_and_die;
      sigemptyset(&action.sa_mask);
      sigaction(interrupt_signals[i], &action, &previous_actions[i]);
      if (previous_actions[i].sa_handler == SIG_IGN) {
        sigaction(interrupt_signals[i], &previous_actions[i], nullptr);
      }
    } else {
      sigaction(interrupt_signals[i], &previous_actions[i], nullptr);
    }
  }
}

}  // namespace

int File::close() {
  if (handle_ < 0) return 0;
  const int result = ::close(handle_);
  handle_ = -1;
  return result == 0 ? 0 : errno;
}

File::ReadResult File::read(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(handle_, buffer, capacity);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int File::write_all(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(handle_, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int File::seek_to_start() {
  return ::lseek(handle_, 0, SEEK_SET) == 0 ? 0 : errno;
}

int open_for_reading(const char* name, File& file) {
  const int handle = ::open(name, O_RDONLY | O_CLOEXEC);
  if (handle < 0) return errno;
  file = File(handle);
  return 0;
}

int open_for_writing(const char* name, File& file) {
  const int handle = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return errno;
  file = File(handle);
  return 0;
}

bool case_variants_are_one_file(const char* first, const char* second) {
  struct stat a {};
  struct stat b {};
  return ::stat(first, &a) == 0 && ::stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool names_open_file(const char* name, File& file) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(file.handle(), &opened) == 0 && S_ISREG(opened.st_mode) &&
         ::stat(name, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

namespace {

FileStamp stamp_from(const struct stat& status) {
  FileStamp stamp;
  stamp.identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  stamp.modified_fraction = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace

int stamp_of(File& file, FileStamp& stamp) {
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0) return errno;
  stamp = stamp_from(status);
  return 0;
}

int stamp_of(const char* name, FileStamp& stamp) {
  struct stat status {};
  if (::stat(name, &status) != 0) return errno;
  stamp = stamp_from(status);
  return 0;
}

namespace {

// Link targets are this long at most; a longer one is taken for an error.
constexpr std::size_t max_link_length = std::size_t{1} << 20;

// The descriptor that a file name in the folder of a process's descriptors
// stands for, as the kernel reads such a name (decimal, no sign, no leading
// zero), or -1.
int descriptor_number(std::string_view name) {
  if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return -1;
  int descriptor = 0;
  for (const char digit : name) {
    if (digit < '0' || digit > '9') return -1;
    descriptor = descriptor * 10 + (digit - '0');
  }
  return descriptor;
}

// The process's number as /proc knows it, which in another PID namespace
// than /proc's is not getpid(); empty without /proc.
std::string own_proc_number() {
  char number[32];
  const ssize_t length = ::readlink("/proc/self", number, sizeof number);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof number) return {};
  return {number, static_cast<std::size_t>(length)};
}

// Whether `folder`, with every link and every ".", ".." and "//" resolved,
// is a folder of the process's own descriptors: /proc/PID/fd (where
// /dev/fd and /proc/self/fd lead), /proc/PID/task/TID/fd (where
// /proc/thread-self/fd leads; only this process's threads are listed
// there), or /dev/fd as a file system of its own, as some systems mount it.
bool is_own_descriptor_folder(const std::string& folder) {
  if (folder == "/dev/fd") return true;
  const std::string own = "/proc/" + own_proc_number();
  if (own.size() == 6 || !folder.starts_with(own + "/")) return false;
  const std::string_view rest = std::string_view(folder).substr(own.size());
  if (rest == "/fd") return true;
  if (!rest.starts_with("/task/") || !rest.ends_with("/fd")) return false;
  const std::string_view thread = rest.substr(6, rest.size() - 9);
  return !thread.empty() && thread.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor N when `path` leads to the process's own descriptor N
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, and any other spelling of
// them: //dev/fd/N, /dev/fd/./N, /proc/self/fd//N, a link to the folder),
// else -1. Decided by where the folder part leads, not by how it is
// spelled; only a name whose last part is a number costs a look.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const auto slash = path.rfind('/');
  const int descriptor =
      descriptor_number(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
  if (descriptor < 0) return -1;
  char* const resolved = ::realpath(folder_of(path).c_str(), nullptr);
  if (resolved == nullptr) {
    // No /proc to lead to: the names of the folder that mean it anyway.
    const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash);
    return folder == "/dev/fd" || folder == "/proc/self/fd" || folder == "/proc/thread-self/fd"
               ? descriptor
               : -1;
  }
  const bool own = is_own_descriptor_folder(resolved);
  std::free(resolved);
  return own ? descriptor : -1;
}

// Why bytes cannot be written through `descriptor`, or 0.
int descriptor_error(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return errno;  // not open
  if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
#ifdef O_PATH
  if ((flags & O_PATH) != 0) return EBADF;
#endif
  return 0;
}

// What `path` points to. The buffer grows until the target fits: lstat's
// size is not always the length (a /proc link gives 64 whatever its target),
// and readlink silently cuts a target to the buffer.
int read_link(const std::string& path, off_t size_hint, std::string& points_to) {
  std::size_t capacity = size_hint > 0 ? static_cast<std::size_t>(size_hint) + 1 : 256;
  for (;;) {
    points_to.resize(capacity);
    const ssize_t length = ::readlink(path.c_str(), points_to.data(), capacity);
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < capacity) {
      points_to.resize(static_cast<std::size_t>(length));
      return 0;
    }
    if (capacity >= max_link_length) return ENAMETOOLONG;
    capacity *= 2;
  }
}

// Follows symbolic links by hand, so that a link to a file not yet there
// still leads to the name that will be created. Stops at a name of one of
// the process's own descriptors and sets `descriptor` to it.
int follow_links(std::string& path, int& descriptor) {
  for (int hop = 0;; ++hop) {
    descriptor = descriptor_named(path);
    if (descriptor >= 0) return 0;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    if (hop == max_link_hops) return ELOOP;
    std::string points_to;
    if (const int error = read_link(path, link.st_size, points_to)) return error;
    path = points_to.front() == '/' ? points_to : folder_of(path) + "/" + points_to;
  }
}

}  // namespace

OutputTarget locate_output(const char* name) {
  OutputTarget target{name, FileKind::missing, 0};
  if (target.path.empty()) {
    target.error = ENOENT;
    return target;
  }
  target.error = follow_links(target.path, target.descriptor);
  if (target.descriptor >= 0) {
    // Opened again, the file behind it would be written from its start, or
    // replaced: what the caller wrote before and after would be lost.
    target.kind = FileKind::other;
    target.error = descriptor_error(target.descriptor);
    return target;
  }
  if (target.error != 0) return target;
  struct stat status {};
  if (::stat(target.path.c_str(), &status) != 0) {
    // Not there yet (perhaps behind a dangling link): created on success.
    if (errno != ENOENT) target.error = errno;
    return target;
  }
  if (!S_ISREG(status.st_mode)) {  // a device, a pipe, a folder: written as it is
    target.kind = FileKind::other;
    return target;
  }
  target.kind = FileKind::regular;
  // Replacing goes through the folder; a file made read-only stays as
  // protected as writing into it would leave it.
  if (::access(target.path.c_str(), W_OK) != 0) target.error = errno;
  return target;
}

int create_temp_beside(const std::string& target, File& file, std::string& temp_path) {
  temp_path = folder_of(target) + "/.hextab-XXXXXX";
  // Interrupts wait until the handler knows the file: one arriving between
  // the two steps would otherwise leave it behind.
  sigset_t interrupts;
  sigset_t previous;
  sigemptyset(&interrupts);
  for (const int signal_number : interrupt_signals) sigaddset(&interrupts, signal_number);
  sigprocmask(SIG_BLOCK, &interrupts, &previous);
  const int handle = ::mkostemp(temp_path.data(), O_CLOEXEC);
  const int error = handle < 0 ? errno : 0;
  if (handle >= 0 && temp_path.size() < sizeof interrupted_temp) {
    std::memcpy(interrupted_temp, temp_path.c_str(), temp_path.size() + 1);
    set_interrupt_handlers(true);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (handle < 0) return error;
  file = File(handle);
  return 0;
}

int match_owner(File& temp, const std::string& target) {
  struct stat wanted {};
  struct stat made {};
  if (::stat(target.c_str(), &wanted) != 0 || ::fstat(temp.handle(), &made) != 0) return errno;
  if (made.st_uid == wanted.st_uid && made.st_gid == wanted.st_gid) return 0;
  if (::fchown(temp.handle(), wanted.st_uid, wanted.st_gid) == 0) return 0;
  const int error = errno;
  // Root that cannot give the file away (a file system that squashes root,
  // an owner unknown to this user namespace) would leave the table root's,
  // which its owner could then no longer save.
  if (::geteuid() == 0) return error;
  // Anyone else gives what they may: a group of their own, or nothing, and
  // the fixed table is theirs, as it always was.
  if (made.st_gid != wanted.st_gid)
    (void)::fchown(temp.handle(), static_cast<uid_t>(-1), wanted.st_gid);
  return 0;
}

int match_permissions(File& temp, const std::string& target, FileKind kind) {
  mode_t mode = 0;
  if (kind == FileKind::regular) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return errno;
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(temp.handle(), mode) == 0) return 0;
  // A file system that holds no permission bits (FAT, through the kernel's
  // vfat or through FUSE) refuses to set them on the file just created,
  // which has whatever bits it gives every file: the output is still
  // replaced whole.
  const int error = errno;
  if (error == EPERM || error == ENOSYS || error == EOPNOTSUPP) return 0;
#if ENOTSUP != EOPNOTSUPP
  if (error == ENOTSUP) return 0;
#endif
  return error;
}

int replace_file(const std::string& temp_path, const std::string& target) {
  return ::rename(temp_path.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void start_writing_out(File& file, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
  ::sync_file_range(file.handle(), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}

void disown_on_interrupt() {
  if (interrupted_temp[0] == '\0') return;
  set_interrupt_handlers(false);
  interrupted_temp[0] = '\0';
}

File standard_input() {
  return File(STDIN_FILENO);
}

File standard_output() {
  return File(STDOUT_FILENO);
}

bool bytes_left_in_regular_file(File& file, std::uint64_t& left) {
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t position = ::lseek(file.handle(), 0, SEEK_CUR);
  if (position < 0) return false;
  left = position < status.st_size ? static_cast<std::uint64_t>(status.st_size - position) : 0;
  return true;
}

}  // namespace hextab::platform
