#include "output_file.hpp"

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

// The buffer is allocated first, so that a failed allocation finds no
// temporary file to leave behind. Held whole, the output is not limited to a
// batch.
OutputFile::OutputFile(const char* name)
    : name_(name),
      target_(platform::locate_output(name)),
      replacing_(target_.kind != platform::FileKind::other),
      pending_(replacing_ ? temp_batch : std::numeric_limits<std::size_t>::max()) {
  first_error_ = target_.error;
  if (first_error_ == 0 && replacing_) {
    first_error_ = platform::create_temp_beside(target_.path, temp_, temp_path_);
    if (first_error_ != 0) temp_path_.clear();
  }
}

OutputFile::~OutputFile() {
  discard_temp();
}

void OutputFile::discard_temp() {
  if (temp_path_.empty()) return;
  temp_.close();
  platform::remove_file(temp_path_);
  platform::disown_on_interrupt();
  temp_path_.clear();
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
  std::copy_n(bytes, size, room(size));
  add(size);
}

std::uint8_t* OutputFile::room(std::size_t size) {
  // Once an error is known, bytes only need somewhere to go.
  if (first_error_ != 0) pending_.clear();
  if (replacing_ && pending_.size() + size > temp_batch) flush_to_temp(false);
  return pending_.room(size);
}

void OutputFile::add(std::size_t size) {
  pending_.add(size);
}

void OutputFile::flush_to_temp(bool last_batch) {
  if (first_error_ == 0) first_error_ = temp_.write_all(pending_.data(), pending_.size());
  // Renamed over an existing file, the temporary file is first written out
  // to disk by the file system (so that a crash soon after cannot leave the
  // name empty), and the rename waits for that. Started batch by batch, the
  // writing runs beside the conversion instead. The last batch is left to
  // the rename, which comes next: started here, it would have nothing left
  // to run beside, and a small table would pay a system call for nothing.
  if (first_error_ == 0 && !last_batch && pending_.size() != 0 &&
      target_.kind == platform::FileKind::regular)
    platform::start_writing_out(temp_, temp_size_, pending_.size());
  temp_size_ += pending_.size();
  pending_.clear();
}

Failure OutputFile::commit() {
  if (!replacing_) {
    if (first_error_ != 0) return fail(first_error_);
    if (target_.descriptor >= 0) {
      platform::File given(target_.descriptor);
      const int error = given.write_all(pending_.data(), pending_.size());
      given.release();
      return fail(error);
    }
    // Only now, with the whole input read, is the name opened at all.
    platform::File direct;
    int error = platform::open_for_writing(name_.c_str(), direct);
    if (error == 0) error = direct.write_all(pending_.data(), pending_.size());
    const int close_error = direct.close();
    return fail(error != 0 ? error : close_error);
  }
  flush_to_temp(true);
  if (first_error_ == 0)
    first_error_ = platform::match_permissions(temp_, target_.path, target_.kind);
  const int close_error = temp_.close();
  if (first_error_ == 0) first_error_ = close_error;
  if (first_error_ == 0) first_error_ = platform::replace_file(temp_path_, target_.path);
  if (first_error_ != 0) {
    discard_temp();
    return fail(first_error_);
  }
  platform::disown_on_interrupt();
  temp_path_.clear();
  return {};
}

}  // namespace hextab
