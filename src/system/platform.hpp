// The one place where Linux and Windows differ: the arguments, file
// handles, how a file is replaced, and when two names are one file. Every
// error is an errno value, so diagnostics read the same on both.
//
// A name is a byte string: on Windows in UTF-8, as program_arguments() gives
// it (each call turns it back into UTF-16 for the system); elsewhere the
// bytes that the file system holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hextab::platform {

// The program's arguments, its own name first, as the names that the
// functions here take. On Windows they come from the UTF-16 command line,
// split as the C runtime splits it for argv, so that a name beyond the ANSI
// code page arrives whole; elsewhere they are argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// A name as a diagnostic shows it. On Windows: in the ANSI code page when
// that holds every character of it, as a console or a script there reads
// names, else in UTF-8; elsewhere as it is.
std::string printable_name(const std::string& name);

// A name as the path of a URI: folders parted by '/', and a leading '/'
// only for an absolute name (on Windows "C:\\t.hex" becomes "/C:/t.hex").
std::string uri_path(const std::string& name);

// An open file, closed when it goes out of scope (errors ignored there; call
// close() where they matter).
class File {
 public:
  File() = default;
  explicit File(int handle) : handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = -1;
    }
    return *this;
  }
  ~File() { close(); }

  bool is_open() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  // Lets go of the handle without closing it: for a descriptor the process
  // was given rather than opened.
  int release() {
    const int handle = handle_;
    handle_ = -1;
    return handle;
  }
  int close();  // 0 or an errno value

  struct ReadResult {
    std::size_t count = 0;  // 0 at the end of the file
    int error = 0;
  };
  ReadResult read(std::uint8_t* buffer, std::size_t capacity);
  int write_all(const std::uint8_t* bytes, std::size_t size);
  // Back to the first byte, to read again what was written.
  int seek_to_start();  // 0 or an errno value

 private:
  int handle_ = -1;  // a C runtime file descriptor on both platforms
};

// Opens a file for reading its raw bytes. Returns 0 or an errno value.
int open_for_reading(const char* name, File& file);

// Creates `name`, or empties it, for writing raw bytes.
int open_for_writing(const char* name, File& file);

// Whether two names that are equal but for letter case denote one file: only
// when both name the same existing file, on Windows too (a folder there can
// tell letter case apart, and under Wine it often does).
bool case_variants_are_one_file(const char* first, const char* second);

// Whether `name`, by whatever path (a hard link, a symbolic link, /dev/stdin),
// is the regular file that `file` has open.
bool names_open_file(const char* name, File& file);

// What tells one file from another while both exist: the device and the
// inode, on Windows the volume serial number and the file index. Names that
// give one identity lead to one file (./t.hex and t.hex, a hard link, a
// symbolic link), however they are spelled.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// A file's identity and what a write to it changes: its size and its
// modification time (seconds and nanoseconds; on Windows 100 ns units and
// 0), which are compared, never shown.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t modified_fraction = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file that `file` has open, or of the one that `name`
// leads to (through symbolic links). 0 or an errno value.
int stamp_of(File& file, FileStamp& stamp);
int stamp_of(const char* name, FileStamp& stamp);

enum class FileKind { missing, regular, other };

// Where output written under `name` really goes: symbolic links followed to
// the file they name (which may not exist yet), or to one of the process's
// own descriptors.
struct OutputTarget {
  std::string path;
  FileKind kind = FileKind::missing;
  int error = 0;  // why the target cannot be written, found before any reading
  // A descriptor that the process was given, named as /dev/stdout or
  // /dev/fd/N, or by any other path that leads there: written through where
  // it stands (kind other), never reopened, emptied or replaced.
  int descriptor = -1;
};
OutputTarget locate_output(const char* name);

// Creates a new, empty file beside `target` (in its folder) for the bytes that
// will replace it; `temp_path` receives its name. From the moment it exists
// until disown_on_interrupt(), an interrupt (SIGINT, SIGQUIT, SIGTERM,
// SIGHUP; on Windows Ctrl-C, Ctrl-Break, a closed console) removes it before
// the process ends.
int create_temp_beside(const std::string& target, File& file, std::string& temp_path);

// Gives the temporary file the permission bits that `target` has, or that a
// file newly created there would have, where the file system holds them: on
// one that cannot (FAT), the file keeps the bits it was given and this
// still succeeds.
int match_permissions(File& temp, const std::string& target, FileKind kind);

// Gives the temporary file the owner and group of `target`, an existing
// regular file, as far as the process may: one that may give files away
// (root) gives both, and fails when they cannot be given; any other gives
// the group when it is one of its own, and else leaves the file its own, as
// every file it creates is, and still succeeds. Called before
// match_permissions: a change of owner clears the set-user-ID and
// set-group-ID bits. On Windows a new file is its creator's, and this does
// nothing.
int match_owner(File& temp, const std::string& target);

// Moves `temp_path` over `target` in one step: a reader of `target` sees the
// old file or the new one, never a part.
int replace_file(const std::string& temp_path, const std::string& target);

void remove_file(const std::string& path);

// Starts writing `length` bytes from `offset` of `file` out to its disk and
// returns without waiting for the disk: a hint, which may do nothing.
void start_writing_out(File& file, std::uint64_t offset, std::uint64_t length);

// The temporary file is renamed or removed: interrupts act as before.
void disown_on_interrupt();

// Writes `line`, UTF-8 text ending in a line feed, to `stream` (standard
// output or standard error) when that is a terminal (a console on Windows)
// that shows such text, in the terminal's own encoding. Returns false, having
// written nothing, for a file or a pipe, and for a terminal whose encoding
// cannot show the text.
bool write_to_terminal(std::FILE* stream, std::string_view line);

// Writes `text`, whole lines, to the descriptor of `stream` (flushed first)
// in as few system writes as the system takes, one where it takes them all,
// with the line ends that the stream writes (CR LF on Windows): a pipe or a
// file shared with other programs gets each such write whole. Returns 0 or
// an errno value.
int write_lines(std::FILE* stream, std::string_view text);
// The same for bytes that go out as they are, whatever the stream's mode.
int write_bytes(std::FILE* stream, std::string_view bytes);
// What write_lines writes for each line feed: 2 bytes on Windows, else 1.
std::size_t line_end_bytes();

// Whether `stream` (standard output or standard error) is a terminal (a
// console on Windows): decided once by a program that writes many lines,
// which then go through write_to_terminal.
bool is_terminal(std::FILE* stream);

// Where the manual is, as the usage line tells it.
extern const char manual_location[];

// Standard input and standard output as files of raw bytes (on Windows, set
// to binary mode, so that no line end or Ctrl-Z is changed).
File standard_input();
File standard_output();

// Whether `file` is a regular file, whose size is known before it is read;
// `left` receives the bytes from where it stands to its end (all of them
// when it is just opened, fewer for a standard input that someone has read
// from before).
bool bytes_left_in_regular_file(File& file, std::uint64_t& left);

// What stands at a name in a folder, as list_folder tells it: a regular
// file (or a symbolic link to one), a folder (not one reached through a
// link, which a walk would not leave), or anything else.
enum class EntryKind : std::uint8_t { file, folder, other };

struct FolderEntry {
  std::string name;  // without the folder's; UTF-8 on Windows
  EntryKind kind = EntryKind::other;
};

// The names in the folder `name`, but "." and "..", in no order, into
// `entries`: 0, or the errno value of the listing that failed.
int list_folder(const char* name, std::vector<FolderEntry>& entries);

// Whether `name` leads to a folder (through symbolic links).
bool is_folder(const char* name);

// The folder for temporary files: $TMPDIR (on Windows, what GetTempPath
// names), else /tmp.
std::string temp_folder();

// The current folder as an absolute name ("" when it cannot be known), and
// whether a backslash separates the parts of a name as a slash does (on
// Windows).
std::string current_folder();
bool backslash_separates_names();

// Whether `stream` (standard output or standard error) is a terminal that
// shows colour sequences: elsewhere than Windows, one whose TERM is set and
// not "dumb"; on Windows, a console that takes virtual terminal sequences,
// which this asks of it where it can (Windows 10 and later), and which gets
// its mode back when the process ends. Asked only when colour will be used.
bool terminal_takes_colour(std::FILE* stream);

// Sets up the process: a file-size limit or a pipe closed by its reader then
// shows as a write error that the run reports and cleans up after, not as a
// signal that kills it; on Windows, Ctrl-C ends any run as an interrupted
// one.
void start_up();

}  // namespace hextab::platform
