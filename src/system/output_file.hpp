// Puts the converted bytes under the output name without ever leaving a part
// of them there: a regular file is replaced in one step by a temporary file
// written beside it; anything else (a device, a pipe) is written directly,
// and only once the run has succeeded so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "system/platform.hpp"
#include "table/aligned_buffer.hpp"
#include "table/byte_sink.hpp"

namespace hextab {

// A failed system call: the file it concerned and the errno value; or a
// rewrite that found its file changed since it was read.
struct Failure {
  std::string name;
  int error = 0;
  // The name no longer leads to the file as it was read (see OutputFile's
  // rewrite): nothing was replaced. The error is then 0.
  bool changed_since_read = false;
  explicit operator bool() const { return error != 0 || changed_since_read; }
};

class OutputFile final : public ByteSink {
 public:
  // Gets ready to write under `name`; a temporary file may be created beside
  // it, but nothing under the name itself is touched before commit().
  explicit OutputFile(const char* name);
  // A rewrite of the regular file `name` that was read as `read` stamps it
  // (--fix): the commit replaces it only while the name, and the file that
  // the replacement takes the place of, still lead to that file as it was
  // read; else the commit fails, changed_since_read, and whatever the name
  // holds stays. The new file takes the old one's owner and group too, as
  // far as the process may give them (see platform::match_owner).
  OutputFile(const char* name, const platform::FileStamp& read);
  // Writes to standard output, as raw bytes, only at the commit (errors name
  // it "standard output").
  struct ToStandardOutput {};
  explicit OutputFile(ToStandardOutput);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a commit, the temporary file is removed and the name keeps
  // whatever it held.
  ~OutputFile();

  // Takes bytes; any error is kept for commit() to report. Once an error is
  // known nothing more is written, and the bytes taken after it are dropped.
  void write(const std::uint8_t* bytes, std::size_t size) override;
  std::uint8_t* room(std::size_t size) override;
  void add(std::size_t size) override;

  // Makes every byte written so far the content of the name.
  Failure commit();

  // The process's own descriptor that the name leads to (1 for
  // /dev/stdout), which the bytes are written through; -1 for any other name.
  int descriptor() const { return target_.descriptor; }

 private:
  // Bytes waiting in memory, on a page boundary. Grown, not allocated at full
  // size: a small table then never pays for mapping and unmapping a large
  // buffer.
  class PendingBytes {
   public:
    // Starts at one page, which a small table never outgrows, and doubles
    // as it fills, but not past `growth_limit` unless one room() asks more.
    explicit PendingBytes(std::size_t growth_limit);
    std::uint8_t* room(std::size_t size);
    void add(std::size_t size) { size_ += size; }
    void clear() { size_ = 0; }
    const std::uint8_t* data() const { return bytes_->data(); }
    std::size_t size() const { return size_; }

   private:
    std::unique_ptr<AlignedBuffer> bytes_;
    std::size_t size_ = 0;
    std::size_t growth_limit_;
  };

  // A regular file, or a name not taken yet: the bytes go to a temporary file
  // beside it a batch at a time, and the commit renames that over the name.
  class Replacement {
   public:
    explicit Replacement(const platform::OutputTarget& target);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Without a commit, removes the temporary file.
    ~Replacement();

    std::uint8_t* room(std::size_t size);
    void add(std::size_t size) { batch_.add(size); }
    // 0 or an errno value; for a rewrite (`read` not null) of a file that
    // changed meanwhile, 0 with `changed` set, and nothing replaced.
    int commit(const std::string& name, const platform::FileStamp* read, bool& changed);

   private:
    void write_batch(bool last);
    void discard();

    const platform::OutputTarget& target_;
    PendingBytes batch_;
    platform::File temp_;
    std::string temp_path_;
    std::uint64_t temp_size_ = 0;  // bytes written to the temporary file
    int first_error_;
  };

  // Anything else (a device, a pipe, a descriptor the process was given),
  // which cannot be replaced: the whole output is held in memory and written
  // to it only at the commit, once the run has succeeded.
  class HeldOutput {
   public:
    explicit HeldOutput(const platform::OutputTarget& target);

    std::uint8_t* room(std::size_t size);
    void add(std::size_t size) { held_.add(size); }
    int commit(const std::string& name);  // 0 or an errno value

   private:
    const platform::OutputTarget& target_;
    PendingBytes held_;
    int first_error_;
  };

  static std::variant<HeldOutput, Replacement> output_for(const platform::OutputTarget& target);

  std::string name_;
  std::optional<platform::FileStamp> read_;  // of the file that a rewrite replaces
  platform::OutputTarget target_;
  // Where the bytes go until the commit, as the name's target decides.
  std::variant<HeldOutput, Replacement> output_;
};

}  // namespace hextab
