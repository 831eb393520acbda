#include "system/output_file.hpp"

#include <algorithm>
#include <limits>

namespace hextab {
namespace {

// Bytes gathered before each write to the temporary file.
constexpr std::size_t temp_batch = std::size_t{1} << 20;

}  // namespace

OutputFile::PendingBytes::PendingBytes(std::size_t growth_limit)
    : bytes_(std::make_unique<AlignedBuffer>(AlignedBuffer::alignment)),
      growth_limit_(growth_limit) {}

std::uint8_t* OutputFile::PendingBytes::room(std::size_t size) {
  const std::size_t needed = size_ + size;
  if (bytes_->size() < needed) {
    const std::size_t grown = std::min(2 * bytes_->size(), growth_limit_);
    auto larger = std::make_unique<AlignedBuffer>(std::max(needed, grown));
    std::copy_n(bytes_->data(), size_, larger->data());
    bytes_ = std::move(larger);
  }
  return bytes_->data() + size_;
}

// The batch is allocated first, so that a failed allocation finds no
// temporary file to leave behind.
OutputFile::Replacement::Replacement(const platform::OutputTarget& target)
    : target_(target), batch_(temp_batch), first_error_(target.error) {
  if (first_error_ == 0) {
    first_error_ = platform::create_temp_beside(target_.path, temp_, temp_path_);
    if (first_error_ != 0) temp_path_.clear();
  }
}

OutputFile::Replacement::~Replacement() {
  discard();
}

void OutputFile::Replacement::discard() {
  if (temp_path_.empty()) return;
  temp_.close();
  platform::remove_file(temp_path_);
  platform::disown_on_interrupt();
  temp_path_.clear();
}

std::uint8_t* OutputFile::Replacement::room(std::size_t size) {
  // Once an error is known, the temporary file is never written again: the
  // bytes only need somewhere to go, so the batch starts over each time.
  if (first_error_ != 0) batch_.clear();
  if (batch_.size() + size > temp_batch) write_batch(false);
  return batch_.room(size);
}

void OutputFile::Replacement::write_batch(bool last) {
  if (first_error_ == 0) first_error_ = temp_.write_all(batch_.data(), batch_.size());
  // Renamed over an existing file, the temporary file is first written out
  // to disk by the file system (so that a crash soon after cannot leave the
  // name empty), and the rename waits for that. Started batch by batch, the
  // writing runs beside the conversion instead. The last batch is left to
  // the rename, which comes next: started here, it would have nothing left
  // to run beside, and a small table would pay a system call for nothing.
  if (first_error_ == 0 && !last && batch_.size() != 0 &&
      target_.kind == platform::FileKind::regular)
    platform::start_writing_out(temp_, temp_size_, batch_.size());
  temp_size_ += batch_.size();
  batch_.clear();
}

namespace {

// Whether `name`, and `path`, the file that it led to when the run began,
// still lead to the file as `read` stamps it.
bool still_as_read(const std::string& name, const std::string& path,
                   const platform::FileStamp& read) {
  platform::FileStamp now;
  if (platform::stamp_of(name.c_str(), now) != 0 || now != read) return false;
  return path == name || (platform::stamp_of(path.c_str(), now) == 0 && now == read);
}

}  // namespace

int OutputFile::Replacement::commit(const std::string& name, const platform::FileStamp* read,
                                    bool& changed) {
  write_batch(true);
  if (first_error_ == 0 && read != nullptr && target_.kind == platform::FileKind::regular)
    first_error_ = platform::match_owner(temp_, target_.path);
  if (first_error_ == 0)
    first_error_ = platform::match_permissions(temp_, target_.path, target_.kind);
  const int close_error = temp_.close();
  if (first_error_ == 0) first_error_ = close_error;
  // A rewrite replaces the file it read, as it read it, or nothing: a save
  // that came meanwhile stays (and is the reason, whatever else failed).
  // This is the last step before the rename, but not one with it: a save
  // between the two is still lost, since no rename replaces only a given
  // file.
  if (read != nullptr && !still_as_read(name, target_.path, *read)) {
    changed = true;
    discard();
    return 0;
  }
  if (first_error_ == 0) first_error_ = platform::replace_file(temp_path_, target_.path);
  if (first_error_ != 0) {
    discard();
    return first_error_;
  }
  platform::disown_on_interrupt();
  temp_path_.clear();
  return 0;
}

// Held whole, the output is not limited to a batch.
OutputFile::HeldOutput::HeldOutput(const platform::OutputTarget& target)
    : target_(target), held_(std::numeric_limits<std::size_t>::max()), first_error_(target.error) {}

std::uint8_t* OutputFile::HeldOutput::room(std::size_t size) {
  // Once an error is known, nothing will be written: the bytes only need
  // somewhere to go, so the buffer starts over each time instead of growing.
  if (first_error_ != 0) held_.clear();
  return held_.room(size);
}

int OutputFile::HeldOutput::commit(const std::string& name) {
  if (first_error_ != 0) return first_error_;
  if (target_.descriptor >= 0) {
    platform::File given(target_.descriptor);
    const int error = given.write_all(held_.data(), held_.size());
    given.release();
    return error;
  }
  // Only now, with the whole input read, is the name opened at all.
  platform::File direct;
  int error = platform::open_for_writing(name.c_str(), direct);
  if (error == 0) error = direct.write_all(held_.data(), held_.size());
  const int close_error = direct.close();
  return error != 0 ? error : close_error;
}

std::variant<OutputFile::HeldOutput, OutputFile::Replacement> OutputFile::output_for(
    const platform::OutputTarget& target) {
  if (target.kind == platform::FileKind::other)
    return std::variant<HeldOutput, Replacement>(std::in_place_type<HeldOutput>, target);
  return std::variant<HeldOutput, Replacement>(std::in_place_type<Replacement>, target);
}

OutputFile::OutputFile(const char* name)
    : name_(name), target_(platform::locate_output(name)), output_(output_for(target_)) {}

OutputFile::OutputFile(const char* name, const platform::FileStamp& read)
    : name_(name),
      read_(read),
      target_(platform::locate_output(name)),
      output_(output_for(target_)) {}

namespace {

platform::OutputTarget standard_output_target() {
  platform::OutputTarget target{"standard output", platform::FileKind::other, 0};
  target.descriptor = platform::standard_output().release();  // in binary mode
  return target;
}

}  // namespace

OutputFile::OutputFile(ToStandardOutput)
    : name_("standard output"), target_(standard_output_target()), output_(output_for(target_)) {}

OutputFile::~OutputFile() = default;

void OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
  std::copy_n(bytes, size, room(size));
  add(size);
}

std::uint8_t* OutputFile::room(std::size_t size) {
  return std::visit([size](auto& output) { return output.room(size); }, output_);
}

void OutputFile::add(std::size_t size) {
  std::visit([size](auto& output) { output.add(size); }, output_);
}

Failure OutputFile::commit() {
  auto* const held = std::get_if<HeldOutput>(&output_);
  // A rewrite whose name now leads to a device or a pipe: not the file read.
  if (held != nullptr && read_) return {name_, 0, true};
  bool changed = false;
  const int error = held != nullptr ? held->commit(name_)
                                    : std::get<Replacement>(output_).commit(
                                          name_, read_ ? &*read_ : nullptr, changed);
  if (changed) return {name_, 0, true};
  if (error != 0) return {name_, error};
  return {};
}

}  // namespace hextab
