#include "table/fix/unified_diff.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace hextab {
namespace {

// "START,COUNT" as a hunk header gives a range: a range of one line is its
// number alone, an empty one names the line before it.
std::string range(std::uint64_t start, std::uint64_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

// The lines of a fixed text, as the diff shows them: the last one may lack
// its line end.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    each(text.substr(at, end - at));
    at = end;
  }
}

std::uint64_t lines_in(std::string_view text) {
  std::uint64_t lines = 0;
  for_each_line(text, [&](std::string_view) { ++lines; });
  return lines;
}

// SHA-1 (FIPS 180-4), for the object names git checks a binary patch by.
class Sha1 {
 public:
  void take(const std::uint8_t* bytes, std::size_t size) {
    length_ += size;
    while (size > 0) {
      const std::size_t taken = std::min(size, block_.size() - held_);
      std::memcpy(block_.data() + held_, bytes, taken);
      held_ += taken;
      bytes += taken;
      size -= taken;
      if (held_ == block_.size()) {
        compress();
        held_ = 0;
      }
    }
  }

  std::string hex() {
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    take(&one, 1);
    const std::uint8_t zero = 0;
    while (held_ != 56) take(&zero, 1);
    for (int shift = 56; shift >= 0; shift -= 8) {
      const auto byte = static_cast<std::uint8_t>(bits >> shift);
      take(&byte, 1);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint32_t word : state_) {
      for (int shift = 28; shift >= 0; shift -= 4) text += digits[(word >> shift) & 0xF];
    }
    return text;
  }

 private:
  static std::uint32_t rotate(std::uint32_t value, int by) {
    return (value << by) | (value >> (32 - by));
  }

  void compress() {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
      w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
             std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 80; ++i)
      w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (std::size_t i = 0; i < 80; ++i) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
  }

  std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::array<std::uint8_t, 64> block_{};
  std::size_t held_ = 0;
  std::uint64_t length_ = 0;
};

// The bytes as a zlib stream of stored (uncompressed) blocks, which any
// inflater takes.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> stream = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t size = std::min<std::size_t>(bytes.size() - at, 0xFFFF);
    const bool last = at + size == bytes.size();
    stream.push_back(last ? 1 : 0);
    stream.push_back(static_cast<std::uint8_t>(size));
    stream.push_back(static_cast<std::uint8_t>(size >> 8));
    stream.push_back(static_cast<std::uint8_t>(~size));
    stream.push_back(static_cast<std::uint8_t>(~size >> 8));
    stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < bytes.size());
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

// "literal SIZE" and the zlib stream of the bytes in git's base 85: lines of
// up to 52 bytes, each led by a letter for its length; then an empty line.
std::string literal_hunk(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
  const std::vector<std::uint8_t> stream = zlib_stored(bytes);
  std::string text = "literal " + std::to_string(bytes.size()) + "\n";
  for (std::size_t at = 0; at < stream.size(); at += 52) {
    const std::size_t size = std::min<std::size_t>(stream.size() - at, 52);
    text += static_cast<char>(size <= 26 ? 'A' + size - 1 : 'a' + size - 27);
    for (std::size_t group = 0; group < size; group += 4) {
      std::uint32_t word = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        word = word << 8 | (group + i < size ? stream[at + group + i] : 0);
      }
      char five[5];
      for (int i = 4; i >= 0; --i) {
        five[i] = digits[word % 85];
        word /= 85;
      }
      text.append(five, 5);
    }
    text += '\n';
  }
  return text + "\n";
}

// A name cut into its root ("/", "C:", "" for a relative name) and its
// parts, "." and ".." resolved.
struct SplitName {
  std::string root;
  std::vector<std::string> parts;
};

SplitName split_name(std::string_view name, bool backslashes) {
  SplitName split;
  const auto separates = [&](char c) { return c == '/' || (backslashes && c == '\\'); };
  if (backslashes && name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    split.root = {static_cast<char>(name[0] & ~0x20), ':'};
    name.remove_prefix(2);
  }
  if (!name.empty() && separates(name[0])) split.root += '/';
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = at;
    while (end < name.size() && !separates(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    if (part == "..") {
      if (!split.parts.empty()) split.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      split.parts.emplace_back(part);
    }
    at = end + 1;
  }
  return split;
}

bool same_part(std::string_view a, std::string_view b, bool any_case) {
  if (!any_case) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::optional<std::string> path_in_folder(std::string_view name, std::string_view folder,
                                          bool backslashes) {
  const SplitName base = split_name(folder, backslashes);
  SplitName full = split_name(name, backslashes);
  const std::string_view drive = std::string_view(base.root).substr(0, base.root.find('/'));
  if (full.root.empty()) {
    full = split_name(std::string(folder) + "/" + std::string(name), backslashes);
  } else if (full.root == "/" && !drive.empty()) {
    // From the root of the folder's drive.
    full = split_name(std::string(drive) + std::string(name), backslashes);
  } else if (full.root.back() == ':') {
    // From the current folder of that drive: only the folder's own is known.
    if (!same_part(full.root, drive, true)) return std::nullopt;
    full = split_name(std::string(folder) + "/" + std::string(name.substr(2)), backslashes);
  }
  if (!same_part(full.root, base.root, backslashes) || full.parts.size() <= base.parts.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < base.parts.size(); ++i) {
    if (!same_part(full.parts[i], base.parts[i], backslashes)) return std::nullopt;
  }
  std::string path;
  for (std::size_t i = base.parts.size(); i < full.parts.size(); ++i) {
    if (!path.empty()) path += '/';
    path += full.parts[i];
  }
  return path;
}

std::string diff_path(std::string_view prefix, std::string_view name, bool in_git_line) {
  std::string path(prefix);
  path.append(name);
  bool quote = false;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') quote = true;
  }
  // A name with a space ends in a tab, which tells patch where it ends.
  if (!quote) return path.find(' ') == std::string::npos || in_git_line ? path : path + "\t";
  std::string quoted = "\"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          quoted += '\\';
          quoted += static_cast<char>('0' + (byte >> 6));
          quoted += static_cast<char>('0' + ((byte >> 3) & 7));
          quoted += static_cast<char>('0' + (byte & 7));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string git_blob_name(std::span<const std::uint8_t> bytes) {
  Sha1 sha;
  const std::string header = "blob " + std::to_string(bytes.size());
  sha.take(reinterpret_cast<const std::uint8_t*>(header.c_str()), header.size() + 1);
  sha.take(bytes.data(), bytes.size());
  return sha.hex();
}

std::string git_binary_patch(std::string_view name, std::span<const std::uint8_t> old_bytes,
                             std::span<const std::uint8_t> new_bytes) {
  return "diff --git " + diff_path("a/", name, true) + " " + diff_path("b/", name, true) +
         "\nindex " + git_blob_name(old_bytes) + ".." + git_blob_name(new_bytes) +
         "\nGIT binary patch\n" + literal_hunk(new_bytes) + literal_hunk(old_bytes);
}

UnifiedDiff::UnifiedDiff(std::string_view name, ByteSink& out, std::size_t context,
                         std::size_t hunks_held)
    : name_(name),
      out_(out),
      context_(context),
      hunks_held_(std::max<std::size_t>(hunks_held, 1)) {}

void UnifiedDiff::put(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(out_.room(text.size()), text.data(), text.size());
  out_.add(text.size());
}

void UnifiedDiff::add_line(char mark, std::string_view line) {
  static constexpr std::string_view no_newline = "\n\\ No newline at end of file\n";
  const bool ended = line.ends_with('\n');
  const std::size_t size = 1 + line.size() + (ended ? 0 : no_newline.size());
  auto* out = reinterpret_cast<char*>(out_.room(size));
  out[0] = mark;
  if (!line.empty()) std::memcpy(out + 1, line.data(), line.size());
  if (!ended) std::memcpy(out + 1 + line.size(), no_newline.data(), no_newline.size());
  out_.add(size);
}

void UnifiedDiff::put_added() {
  put(added_);
  added_.clear();
}

void UnifiedDiff::line(std::string_view old_line, std::string_view new_text) {
  const bool unchanged =
      (old_line.data() == new_text.data() && old_line.size() == new_text.size()) ||
      old_line == new_text;
  if (!unchanged) changed_ = true;
  write_line(old_line_, unchanged ? ' ' : '-', old_line, new_text);
  plan(unchanged, unchanged ? 1 : lines_in(new_text));
  ++old_line_;
}

void UnifiedDiff::unchanged_part(std::string_view part, bool line_ends) {
  write_part(old_line_, part, line_ends);
  in_part_ = !line_ends;
  if (!line_ends) return;
  plan(true, 1);
  ++old_line_;
}

void UnifiedDiff::reencoded() {
  binary_ = true;
  changed_ = true;
}

void UnifiedDiff::plan(bool unchanged, std::uint64_t new_lines) {
  if (plan_from_ == 0 || plan_full_ || old_line_ < plan_from_) return;
  if (unchanged) {
    ++planned_new_line_;
    if (planning_hunk_ && unchanged_since_change_ == 2 * context_) {
      // Too far from the last change for the next to share this hunk.
      close_planned();
    } else if (planning_hunk_) {
      // Kept as context; past the first `context` lines they are also the
      // next change's context, should one come soon enough.
      ++hunk_.old_count;
      ++hunk_.new_count;
      if (++unchanged_since_change_ <= context_) return;
    }
    before_ = std::min<std::uint64_t>(before_ + 1, context_);
    return;
  }
  if (!planning_hunk_) {
    planning_hunk_ = true;
    hunk_.old_start = old_line_ - before_;
    hunk_.new_start = planned_new_line_ - before_;
    hunk_.old_count = hunk_.new_count = before_;
  }
  before_ = 0;
  ++hunk_.old_count;
  hunk_.new_count += new_lines;
  planned_new_line_ += new_lines;
  unchanged_since_change_ = 0;
}

void UnifiedDiff::close_planned() {
  if (unchanged_since_change_ > context_) {
    // Only the first `context` unchanged lines after the last change belong.
    const std::uint64_t dropped = unchanged_since_change_ - context_;
    hunk_.old_count -= dropped;
    hunk_.new_count -= dropped;
  }
  planned_.push_back(hunk_);
  hunk_ = {};
  planning_hunk_ = false;
  unchanged_since_change_ = 0;
  plan_full_ = planned_.size() == hunks_held_;
}

void UnifiedDiff::start_line(std::uint64_t number) {
  const Hunk& hunk = writing_[next_hunk_];
  if (number != hunk.old_start) return;
  if (!header_written_) {
    put("--- " + diff_path("a/", name_) + "\n+++ " + diff_path("b/", name_) + "\n");
    header_written_ = true;
  }
  put("@@ -" + range(hunk.old_start, hunk.old_count) + " +" +
      range(hunk.new_start, hunk.new_count) + " @@\n");
}

void UnifiedDiff::write_line(std::uint64_t number, char mark, std::string_view old_line,
                             std::string_view new_text) {
  if (next_hunk_ == writing_.size() || number < writing_[next_hunk_].old_start) return;
  start_line(number);
  if (mark == ' ') {
    // A run of changed lines goes in as git writes it: its old lines, then
    // its new ones.
    put_added();
    add_line(' ', old_line);
  } else {
    add_line('-', old_line);
    for_each_line(new_text, [&](std::string_view line) {
      added_ += '+';
      added_.append(line);
      if (!line.ends_with('\n')) added_ += "\n\\ No newline at end of file\n";
    });
    if (added_.size() > longest_held_run) put_added();
  }
  end_line(number);
}

void UnifiedDiff::write_part(std::uint64_t number, std::string_view part, bool line_ends) {
  if (next_hunk_ == writing_.size() || number < writing_[next_hunk_].old_start) return;
  if (!in_part_) {
    start_line(number);
    put_added();
    put(" ");
  }
  put(part);
  if (!line_ends) return;
  if (!part.ends_with('\n')) put("\n\\ No newline at end of file\n");
  end_line(number);
}

void UnifiedDiff::end_line(std::uint64_t number) {
  const Hunk& hunk = writing_[next_hunk_];
  if (number != hunk.old_start + hunk.old_count - 1) return;
  put_added();
  ++next_hunk_;
}

bool UnifiedDiff::end_of_pass() {
  if (plan_from_ != 0 && !plan_full_ && planning_hunk_) close_planned();
  put_added();
  if (binary_) return false;
  writing_ = std::move(planned_);
  planned_.clear();
  next_hunk_ = 0;
  if (plan_full_ && !writing_.empty()) {
    const Hunk& last = writing_.back();
    plan_from_ = last.old_start + last.old_count;
    planned_new_line_ = last.new_start + last.new_count;
  } else {
    plan_from_ = 0;
  }
  plan_full_ = false;
  planning_hunk_ = false;
  hunk_ = {};
  before_ = 0;
  unchanged_since_change_ = 0;
  old_line_ = 1;
  in_part_ = false;
  return !writing_.empty();
}

}  // namespace hextab
