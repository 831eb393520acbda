#include "output_file.hpp"

namespace hextab {
namespace {

// Bytes gathered before each write to the temporary file.
constexpr std::size_t temp_batch = std::size_t{1} << 20;

}  // namespace

OutputFile::OutputFile(const char* name) : name_(name), target_(platform::locate_output(name)) {
  first_error_ = target_.error;
  replacing_ = target_.kind != platform::FileKind::other;
  if (first_error_ == 0 && replacing_) {
    first_error_ = platform::create_temp_beside(target_.path, temp_, temp_path_);
    if (first_error_ == 0) {
      platform::remove_on_interrupt(temp_path_);
    } else {
      temp_path_.clear();
    }
  }
  if (replacing_) pending_.reserve(temp_batch);
}

OutputFile::~OutputFile() { discard_temp(); }

void OutputFile::discard_temp() {
  if (temp_path_.empty()) return;
  temp_.close();
  platform::remove_file(temp_path_);
  platform::disown_on_interrupt();
  temp_path_.clear();
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
  if (first_error_ != 0) return;
  pending_.insert(pending_.end(), bytes, bytes + size);
  if (replacing_ && pending_.size() >= temp_batch) flush_to_temp();
}

void OutputFile::flush_to_temp() {
  if (first_error_ == 0) first_error_ = temp_.write_all(pending_.data(), pending_.size());
  pending_.clear();
}

Failure OutputFile::commit() {
  if (!replacing_) {
    // Only now, with the whole input read, is the name opened at all.
    platform::File direct;
    int error = platform::open_for_writing(name_.c_str(), direct);
    if (error == 0) error = direct.write_all(pending_.data(), pending_.size());
    const int close_error = direct.close();
    return fail(error != 0 ? error : close_error);
  }
  flush_to_temp();
  if (first_error_ == 0) first_error_ = platform::match_permissions(temp_, target_.path, target_.kind);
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
