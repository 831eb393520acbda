#include "programs/config/discovery.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "programs/config/paths.hpp"
#include "system/platform.hpp"

namespace hextab::config {

int SystemFileSystem::read(const std::string& name, std::string& text) {
  // Looked at before it is opened: most folders have no such file, and a
  // look costs less than an open that fails, and takes no descriptor.
  platform::FileStamp stamp;
  if (const int error = platform::stamp_of(name.c_str(), stamp)) return error;
  platform::File file;
  if (const int error = platform::open_for_reading(name.c_str(), file)) return error;
  // Room for one byte more than the look said: a read that leaves it
  // empty, with all the bytes said, is the end, and no second read is
  // needed to find it.
  const std::size_t expected =
      static_cast<std::size_t>(std::min<std::uint64_t>(stamp.size, 1 << 20));
  text.resize(expected + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(text.size() * 2);
    const std::size_t room = text.size() - size;
    const platform::File::ReadResult got =
        file.read(reinterpret_cast<std::uint8_t*>(text.data() + size), room);
    if (got.error != 0) return got.error;
    size += got.count;
    if (got.count == 0 || (got.count < room && size == expected)) break;
  }
  text.resize(size);
  return 0;
}

bool SystemFileSystem::exists(const std::string& name) {
  platform::FileStamp stamp;
  return platform::stamp_of(name.c_str(), stamp) == 0;
}

Configurations::Configurations(FileSystem& files, std::string current, bool backslash)
    : files_(files), current_(std::move(current)), backslash_(backslash) {}

void Configurations::use_file(const std::string& name) {
  choice_ = Choice::named;
  named_ = absolute_name(name, current_, backslash_);
  if (named_.empty()) named_ = name;  // no current folder: as given
}

void Configurations::use_none() {
  choice_ = Choice::none;
}

const Configurations::Read* Configurations::read(const std::string& path, bool named) {
  const auto known = files_read_.find(path);
  if (known != files_read_.end()) return known->second.get();
  std::string text;
  const int error = files_.read(path, text);
  // A file that --config names must be there; a folder without one has
  // none (and is asked once, as nearest() keeps each folder's answer).
  if (!named && (error == ENOENT || error == ENOTDIR)) return nullptr;
  auto file = std::make_unique<Read>();
  file->configuration.file = shown_name(path, current_, backslash_);
  file->configuration.folder = parent_of(path).value_or(path);
  if (error != 0) {
    file->error = ConfigurationError{file->configuration.file, {}, "", std::strerror(error)};
  } else {
    file->error = parse_configuration(text, file->configuration);
  }
  return files_read_.emplace(path, std::move(file)).first->second.get();
}

const Configurations::Read* Configurations::nearest(const std::string& start) {
  std::vector<std::string> asked;
  asked.reserve(8);
  const Read* found = nullptr;
  for (std::optional<std::string> folder = start; folder; folder = parent_of(*folder)) {
    const auto known = of_folder_.find(*folder);
    if (known != of_folder_.end()) {
      found = known->second;
      break;
    }
    asked.push_back(*folder);
    found = read(in_folder(*folder, file_name), false);
    // The root of the repository is the last folder asked.
    if (found != nullptr || files_.exists(in_folder(*folder, ".git"))) break;
  }
  for (const std::string& folder : asked) of_folder_.emplace(folder, found);
  return found;
}

TableConfiguration Configurations::of_folder(const std::string& folder) {
  const Read* file = nullptr;
  if (choice_ == Choice::named) {
    file = read(named_, true);
  } else if (choice_ == Choice::nearest) {
    file = nearest(folder);
  }
  TableConfiguration table;
  if (file == nullptr) return table;
  table.configuration = &file->configuration;
  if (file->error) table.error = &*file->error;
  return table;
}

std::optional<std::string> Configurations::repository_of(const std::string& start) {
  for (std::optional<std::string> folder = start; folder; folder = parent_of(*folder)) {
    if (files_.exists(in_folder(*folder, ".git"))) return folder;
  }
  return std::nullopt;
}

TableConfiguration Configurations::of_table(const std::string& name) {
  const Read* file = nullptr;
  // Standard input is in the current folder.
  const std::string absolute = absolute_name(name == "-" ? "." : name, current_, backslash_);
  if (choice_ == Choice::named) {
    file = read(named_, true);
  } else if (choice_ == Choice::nearest && !absolute.empty()) {
    file = nearest(name == "-" ? absolute : parent_of(absolute).value_or(absolute));
  }
  TableConfiguration table;
  if (file == nullptr) return table;
  table.configuration = &file->configuration;
  if (file->error) {
    table.error = &*file->error;
    return table;
  }
  // Standard input is no file: only the file's own keys apply.
  if (name != "-") {
    table.path = path_under(absolute, file->configuration.folder);
  }
  table.settings = settings_for(file->configuration, table.path);
  return table;
}

}  // namespace hextab::config
