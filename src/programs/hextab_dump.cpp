// hextab-dump BYTES [TABLE]: writes the table that hextab turns back into
// exactly the bytes of BYTES.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "programs/dump/dump_options.hpp"
#include "system/output_file.hpp"
#include "system/platform.hpp"
#include "table/aligned_buffer.hpp"
#include "table/dump/table_dump.hpp"

#ifndef HEXTAB_VERSION
#define HEXTAB_VERSION "unknown"
#endif

namespace {

using hextab::DumpOptions;
using hextab::TableFormatter;
using hextab::TableLayout;
namespace platform = hextab::platform;

// One status for every failed run, an input too large among them, as the
// manual lists them: a script that needs to know which reads the message.
constexpr int failure_status = 1;
constexpr int usage_status = 2;

// Bytes read at a time; written directly, the table of one block (768 KiB
// or more) is one write. Larger blocks run slower, not faster: writing a
// 192 MB table from 1 MiB blocks took twice as long (medians 230 ms against
// 90 ms), its text no longer in the processor's caches when the kernel
// copies it.
constexpr std::size_t block_size = std::size_t{256} << 10;
// A pipe is held back until it ends: this much in memory, the rest in a
// temporary file.
constexpr std::size_t held_in_memory = std::size_t{4} << 20;

// Whether the whole text was written.
bool write_text(std::FILE* stream, const std::string& text) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && written == text.size();
}

// One line on standard error: "hextab-dump: NAME: WHAT", or without a name.
// A terminal shows the name as the text it is; a file or a pipe gets it as
// names are shown there.
int complain(const std::string& name, const std::string& what, int status) {
  auto line = [&](const std::string& shown) {
    return "hextab-dump: " + (name.empty() ? "" : shown + ": ") + what + "\n";
  };
  if (!platform::write_to_terminal(stderr, line(name))) {
    write_text(stderr, line(platform::printable_name(name)));
  }
  return status;
}

int usage_error(const std::string& what) {
  return complain("", what + "; see hextab-dump --help", usage_status);
}

int file_error(const std::string& name, int error) {
  return complain(name, std::strerror(error), failure_status);
}

int too_large(const std::string& name, std::uint32_t width) {
  std::string what = "too large: a table of " + std::to_string(width) +
                     (width == 1 ? " pair" : " pairs") + " a line holds at most " +
                     std::to_string(hextab::max_table_bytes(width)) + " bytes";
  if (width != hextab::max_table_width) {
    what += "; -w 32 holds the most, " +
            std::to_string(hextab::max_table_bytes(hextab::max_table_width));
  }
  return complain(name, what, failure_status);
}

// The input file, what it is called in messages, and how much of it is read.
struct Input {
  platform::File file;
  std::string name;
  // For a regular file, the bytes from where it stood when opened to its
  // end, known before any is read. No more than that is read: a file that
  // grows meanwhile cannot take a table, part of it written, past the limit.
  bool size_known = false;
  std::uint64_t size = 0;
  std::uint64_t bytes_read = 0;

  // The next block; a count of 0 at the end.
  platform::File::ReadResult next(hextab::AlignedBuffer& buffer) {
    std::size_t wanted = buffer.size();
    if (size_known) {
      if (bytes_read == size) return {};
      wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - bytes_read));
    }
    const platform::File::ReadResult got = file.read(buffer.data(), wanted);
    bytes_read += got.count;
    return got;
  }
};

// Reads `input` to its end, handing each block to `take`, which returns 0 or
// the status of a failure that it has reported. Returns 0 or the status of
// the run's failure: a read error, more bytes than a table of `width` holds
// (one byte more shows it: BYTES is read only as far as the limit), or
// take's.
template <typename Take>
int read_blocks(Input& input, std::uint32_t width, hextab::AlignedBuffer& buffer, Take take) {
  const std::uint64_t limit = hextab::max_table_bytes(width);
  for (;;) {
    const platform::File::ReadResult block = input.next(buffer);
    if (block.error != 0) return file_error(input.name, block.error);
    if (block.count == 0) return 0;
    if (input.bytes_read > limit) return too_large(input.name, width);
    if (const int status = take(buffer.data(), block.count)) return status;
  }
}

// Where the table goes: a TABLE file (replaced only once the whole table is
// written), or standard output or a device or pipe (written as it comes).
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual std::uint8_t* room(std::size_t size) = 0;
  virtual int add(std::size_t size) = 0;  // 0 or an errno value
};

class FileTable final : public TableSink {
 public:
  explicit FileTable(const char* name) : file_(name) {}
  std::uint8_t* room(std::size_t size) override { return file_.room(size); }
  int add(std::size_t size) override {
    file_.add(size);
    return 0;  // an error is kept for commit()
  }
  hextab::Failure commit() { return file_.commit(); }

 private:
  hextab::OutputFile file_;
};

class DirectOutput final : public TableSink {
 public:
  explicit DirectOutput(platform::File& file) : file_(file) {}
  std::uint8_t* room(std::size_t size) override {
    if (!buffer_ || buffer_->size() < size) buffer_ = std::make_unique<hextab::AlignedBuffer>(size);
    return buffer_->data();
  }
  int add(std::size_t size) override { return file_.write_all(buffer_->data(), size); }
  int close() { return file_.close(); }

 private:
  platform::File& file_;
  std::unique_ptr<hextab::AlignedBuffer> buffer_;
};

// Formats blocks of bytes into `sink`.
class Dumper {
 public:
  Dumper(TableLayout layout, TableSink& sink) : formatter_(layout), sink_(sink) {}
  int add(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* out = sink_.room(TableFormatter::capacity(count));
    return sink_.add(formatter_.format({bytes, count}, out));
  }
  int finish() { return sink_.add(formatter_.finish(sink_.room(TableFormatter::capacity(0)))); }

 private:
  TableFormatter formatter_;
  TableSink& sink_;
};

int dump_to_file(Input& input, const DumpOptions& options) {
  FileTable table(options.table_name);
  Dumper dumper(options.layout, table);
  hextab::AlignedBuffer buffer(block_size);
  const int status = read_blocks(input, options.layout.width, buffer,
                                 [&](const std::uint8_t* bytes, std::size_t count) {
                                   dumper.add(bytes, count);  // an error is kept for the commit
                                   return 0;
                                 });
  if (status != 0) return status;
  dumper.finish();
  // Closed before the table is committed: BYTES and TABLE may be one file.
  input.file.close();
  if (const hextab::Failure failure = table.commit())
    return file_error(failure.name, failure.error);
  return 0;
}

// A pipe's bytes, held until it has ended within the limit, so that a
// refusal writes nothing: the first held_in_memory bytes in memory, the rest
// in a temporary file that loses its name as soon as it is made.
class HeldInput {
 public:
  hextab::Failure add(const std::uint8_t* bytes, std::size_t count) {
    if (memory_.empty()) memory_.reserve(held_in_memory);
    const std::size_t to_memory = std::min(count, held_in_memory - memory_.size());
    memory_.insert(memory_.end(), bytes, bytes + to_memory);
    if (to_memory == count) return {};
    if (!spill_.is_open()) {
      if (const int error = open_spill()) return {platform::temp_folder(), error};
    }
    return {spill_name_, spill_.write_all(bytes + to_memory, count - to_memory)};
  }

  // Hands every held byte to `dumper`, the spilled ones read back in blocks.
  // A failure names the temporary file or the output.
  hextab::Failure replay(Dumper& dumper, hextab::AlignedBuffer& buffer,
                         const std::string& output_name) {
    // Before anything is written: a failure here leaves the output as it was.
    if (spill_.is_open()) {
      if (const int error = spill_.seek_to_start()) return {spill_name_, error};
    }
    for (std::size_t at = 0; at < memory_.size(); at += block_size) {
      const std::size_t count = std::min(block_size, memory_.size() - at);
      if (const int error = dumper.add(memory_.data() + at, count)) return {output_name, error};
    }
    if (!spill_.is_open()) return {};
    for (;;) {
      const platform::File::ReadResult got = spill_.read(buffer.data(), buffer.size());
      if (got.error != 0) return {spill_name_, got.error};
      if (got.count == 0) return {};
      if (const int error = dumper.add(buffer.data(), got.count)) return {output_name, error};
    }
  }

 private:
  // The file is read back through the descriptor it was made with, so its
  // name can go at once: nothing is left behind however the run ends (an
  // interrupt, a kill), and no other file can take the name before it is
  // read. (Made with delete sharing on Windows, it can lose its name while
  // open.) The name stays for messages.
  int open_spill() {
    if (const int error =
            platform::create_temp_beside(platform::temp_folder() + "/held", spill_, spill_name_)) {
      return error;
    }
    platform::remove_file(spill_name_);
    platform::disown_on_interrupt();
    return 0;
  }

  std::vector<std::uint8_t> memory_;
  platform::File spill_;
  std::string spill_name_;
};

// Standard output, or a TABLE that is not a regular file.
int dump_directly(Input& input, const DumpOptions& options, platform::File file,
                  const std::string& output_name) {
  DirectOutput output(file);
  Dumper dumper(options.layout, output);
  hextab::AlignedBuffer buffer(block_size);
  if (input.size_known) {
    // Known to fit (or refused) before anything was read: written as it comes.
    const int status = read_blocks(input, options.layout.width, buffer,
                                   [&](const std::uint8_t* bytes, std::size_t count) {
                                     const int error = dumper.add(bytes, count);
                                     return error == 0 ? 0 : file_error(output_name, error);
                                   });
    if (status != 0) return status;
  } else {
    HeldInput held;
    const int status = read_blocks(input, options.layout.width, buffer,
                                   [&](const std::uint8_t* bytes, std::size_t count) {
                                     const hextab::Failure failure = held.add(bytes, count);
                                     return failure ? file_error(failure.name, failure.error) : 0;
                                   });
    if (status != 0) return status;
    if (const hextab::Failure failure = held.replay(dumper, buffer, output_name)) {
      return file_error(failure.name, failure.error);
    }
  }
  if (const int error = dumper.finish()) return file_error(output_name, error);
  if (const int error = output.close()) return file_error(output_name, error);
  return 0;
}

int dump(const DumpOptions& options) {
  Input input;
  if (std::string_view(options.bytes_name) == "-") {
    input.file = platform::standard_input();
    input.name = "standard input";
  } else {
    input.name = options.bytes_name;
    if (const int error = platform::open_for_reading(options.bytes_name, input.file)) {
      return file_error(input.name, error);
    }
  }
  input.size_known = platform::bytes_left_in_regular_file(input.file, input.size);
  if (input.size_known && input.size > hextab::max_table_bytes(options.layout.width)) {
    return too_large(input.name, options.layout.width);
  }
  if (options.table_name == nullptr) {
    return dump_directly(input, options, platform::standard_output(), "standard output");
  }
  const platform::OutputTarget target = platform::locate_output(options.table_name);
  if (target.kind != platform::FileKind::other) return dump_to_file(input, options);
  if (target.error != 0) return file_error(options.table_name, target.error);
  // A device or a pipe is opened only now that BYTES is known to be there; a
  // descriptor of the process's own (/dev/stdout) is written where it stands.
  platform::File device(target.descriptor);
  if (target.descriptor < 0) {
    if (const int error = platform::open_for_writing(options.table_name, device)) {
      return file_error(options.table_name, error);
    }
  }
  return dump_directly(input, options, std::move(device), options.table_name);
}

}  // namespace

int main(int argc, char** argv) {
  platform::start_up();
  // On Windows, argv holds only what the ANSI code page can spell.
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  DumpOptions options;
  if (const std::string error = hextab::parse_dump_options(arguments, options); !error.empty()) {
    return usage_error(error);
  }
  if (options.help || options.version) {
    const bool written = write_text(
        stdout, options.help ? hextab::dump_usage_text : "hextab-dump " HEXTAB_VERSION "\n");
    return written ? 0 : file_error("standard output", errno != 0 ? errno : EIO);
  }
  // An allocation that fails ends the run as hextab's do: one line, the
  // failure status, and on the way out a temporary file removed, TABLE as
  // it was.
  try {
    return dump(options);
  } catch (const std::bad_alloc&) {
    const bool standard_input = std::string_view(options.bytes_name) == "-";
    return file_error(standard_input ? "standard input" : options.bytes_name, ENOMEM);
  }
}
