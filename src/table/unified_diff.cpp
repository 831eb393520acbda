#include "table/unified_diff.hpp"

#include <cstring>

namespace hextab {
namespace {

// "START,COUNT" as a hunk header gives a range: a range of one line is its
// number alone, an empty one names the line before it.
std::string range(std::uint64_t start, std::uint64_t count) {
  // With start 5: a count of 1 gives "5", 3 gives "5,3" and 0 gives "4,0".
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

std::string diff_path(std::string_view prefix, std::string_view name) {
  std::string path(prefix);
  path.append(name);
  bool quote = false;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') quote = true;
  }
  // A name with a space ends in a tab, which tells patch where it ends.
  if (!quote) return path.find(' ') == std::string::npos ? path : path + "\t";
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

UnifiedDiff::UnifiedDiff(std::string_view name, ByteSink& out, std::size_t context)
    : name_(name), out_(out), context_(context) {}

void UnifiedDiff::put(std::string_view text) {
  // An empty view may have a null pointer, which memcpy must not be given.
  if (text.empty()) return;
  std::memcpy(out_.room(text.size()), text.data(), text.size());
  out_.add(text.size());
}

void UnifiedDiff::add_line(std::string& body, char mark, std::string_view line) {
  body += mark;
  body.append(line);
  if (!line.ends_with('\n')) body += "\n\\ No newline at end of file\n";
}

void UnifiedDiff::end_change() {
  body_ += added_;
  added_.clear();
}

void UnifiedDiff::line(std::string_view old_line, std::string_view new_text) {
  if (old_line == new_text) {
    ++old_line_;
    ++new_line_;
    if (!in_hunk_) {
      before_.emplace_back(old_line);
      if (before_.size() > context_) before_.pop_front();
      return;
    }
    if (unchanged_since_change_ == 2 * context_) {
      // Too far from the last change for the next to share this hunk.
      close_hunk();
      before_.emplace_back(old_line);
      if (before_.size() > context_) before_.pop_front();
      return;
    }
    // Kept as context; past the first `context` lines they are also the next
    // change's context, should one come soon enough.
    end_change();
    add_line(body_, ' ', old_line);
    ++old_count_;
    ++new_count_;
    ++unchanged_since_change_;
    if (unchanged_since_change_ == context_) body_at_context_end_ = body_.size();
    if (unchanged_since_change_ > context_) {
      before_.emplace_back(old_line);
      if (before_.size() > context_) before_.pop_front();
    }
    return;
  }

  if (!changed_) {
    put("--- " + diff_path("a/", name_) + "\n+++ " + diff_path("b/", name_) + "\n");
    changed_ = true;
  }
  if (!in_hunk_) {
    in_hunk_ = true;
    old_start_ = old_line_ - before_.size();
    new_start_ = new_line_ - before_.size();
    old_count_ = new_count_ = before_.size();
    body_.clear();
    for (const std::string& line : before_) add_line(body_, ' ', line);
  }
  before_.clear();
  add_line(body_, '-', old_line);
  ++old_count_;
  ++old_line_;
  std::size_t at = 0;
  while (at < new_text.size()) {
    const std::size_t end = std::min(new_text.find('\n', at), new_text.size() - 1) + 1;
    add_line(added_, '+', new_text.substr(at, end - at));
    ++new_count_;
    ++new_line_;
    at = end;
  }
  unchanged_since_change_ = 0;
}

void UnifiedDiff::reencoded() {
  put("Binary files " + diff_path("a/", name_) + " and " + diff_path("b/", name_) + " differ\n");
  changed_ = true;
}

void UnifiedDiff::close_hunk() {
  end_change();
  if (unchanged_since_change_ > context_) {
    // Only the first `context` unchanged lines after the last change belong.
    const std::uint64_t dropped = unchanged_since_change_ - context_;
    body_.resize(body_at_context_end_);
    old_count_ -= dropped;
    new_count_ -= dropped;
  }
  put("@@ -" + range(old_start_, old_count_) + " +" + range(new_start_, new_count_) + " @@\n");
  put(body_);
  body_.clear();
  in_hunk_ = false;
  unchanged_since_change_ = 0;
}

void UnifiedDiff::finish() {
  if (in_hunk_) close_hunk();
}

}  // namespace hextab
