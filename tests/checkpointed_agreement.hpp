// The checkpointed check held to check_text: a text in parts of whole
// lines, edited as the language server's document text is, and the first
// difference between the two checks of it, for the unit tests and the
// fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/check/checkpointed_check.hpp"
#include "table/check/text_check.hpp"
#include "test_support.hpp"

namespace hextab::testing {

// A text held in parts of whole lines of about `target` bytes, each with an
// id of its own; an edit makes new parts of the ones it touches (and of a
// small one after them) and keeps the rest, as the language server's
// document text does.
class PartedText {
 public:
  PartedText(std::string_view text, std::size_t target) : target_(target) {
    parts_ = cut(std::string(text));
  }

  std::string whole() const {
    std::string text;
    for (const Part& part : parts_) text += part.bytes;
    return text;
  }
  std::size_t size() const { return whole().size(); }

  // Where each part begins, for edits at their boundaries.
  std::vector<std::size_t> part_begins() const {
    std::vector<std::size_t> begins;
    std::size_t at = 0;
    for (const Part& part : parts_) {
      begins.push_back(at);
      at += part.bytes.size();
    }
    return begins;
  }

  void replace(std::size_t begin, std::size_t end, std::string_view text) {
    std::size_t first = 0;
    std::size_t at = 0;
    while (first + 1 < parts_.size() && at + parts_[first].bytes.size() <= begin) {
      at += parts_[first++].bytes.size();
    }
    std::size_t last = first;
    std::size_t last_at = at;
    while (last + 1 < parts_.size() && last_at + parts_[last].bytes.size() < end) {
      last_at += parts_[last++].bytes.size();
    }
    std::string content = parts_[first].bytes.substr(0, begin - at);
    content += text;
    content += parts_[last].bytes.substr(end - last_at);
    while (content.size() < target_ / 4 && last + 1 < parts_.size()) {
      content += parts_[++last].bytes;
    }
    std::vector<Part> rebuilt = cut(std::move(content));
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(first),
                 parts_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    parts_.insert(parts_.begin() + static_cast<std::ptrdiff_t>(first), rebuilt.begin(),
                  rebuilt.end());
    if (parts_.empty()) parts_.push_back({next_id_++, ""});
  }

  std::vector<TextPart> parts() const {
    std::vector<TextPart> parts;
    for (const Part& part : parts_) parts.push_back({part.id, as_bytes(part.bytes)});
    return parts;
  }

 private:
  struct Part {
    std::uint64_t id;
    std::string bytes;
  };
  std::vector<Part> cut(std::string text) {
    std::vector<Part> parts;
    for (std::size_t from = 0; from < text.size();) {
      std::size_t to = text.size();
      if (text.size() - from > target_ + target_ / 2) {
        const std::size_t line_feed = text.find('\n', from + target_);
        if (line_feed != std::string::npos) to = line_feed + 1;
      }
      parts.push_back({next_id_++, text.substr(from, to - from)});
      from = to;
    }
    if (parts.empty()) parts.push_back({next_id_++, ""});
    return parts;
  }

  std::size_t target_;
  std::uint64_t next_id_ = 1;
  std::vector<Part> parts_;
};

inline std::string shown(const TextFinding& finding) {
  return std::string(finding.code) + " " + std::to_string(finding.line) + ":" +
         std::to_string(finding.column) + "-" + std::to_string(finding.end_column) + " " +
         (finding.severity == Severity::warning ? "w " : "n ") + finding.message + " |" +
         finding.stored_line + (finding.line_goes_on ? "|..." : "|") + " pairs " +
         std::to_string(finding.usual_pairs) + (finding.gives_bytes ? " gives" : "") + " before " +
         std::to_string(finding.bytes_before);
}

inline std::vector<std::string> shown(const std::vector<TextFinding>& findings) {
  std::vector<std::string> lines;
  for (const TextFinding& finding : findings) lines.push_back(shown(finding));
  return lines;
}

inline std::string counts(const CheckResult& result) {
  return std::to_string(result.bytes) + " bytes, " + (result.too_long ? "too long, " : "") +
         std::to_string(result.warnings) + " warnings, " + std::to_string(result.notes) +
         " notes, " + std::to_string(result.bytes_from_words) + " from words";
}

// Checks `text` both ways: what differs, or nothing.
inline std::string checkpointed_difference(CheckpointedCheck& checkpointed,
                                           const PartedText& text) {
  const std::vector<TextPart> parts = text.parts();
  checkpointed.check(parts);
  const std::string whole = text.whole();
  const TextCheck checked = check_text(as_bytes(whole));
  const std::vector<std::string> expected = shown(checked.findings);
  const std::vector<std::string> got = shown(checkpointed.findings());
  for (std::size_t at = 0; at < std::max(expected.size(), got.size()); ++at) {
    const std::string want = at < expected.size() ? expected[at] : "(none)";
    const std::string have = at < got.size() ? got[at] : "(none)";
    if (want != have) {
      return "finding " + std::to_string(at) + ": the checkpointed check gives " + have +
             ", check_text " + want;
    }
  }
  if (counts(checkpointed.result()) != counts(checked.result)) {
    return "counts: " + counts(checkpointed.result()) + " against " + counts(checked.result);
  }
  return {};
}

}  // namespace hextab::testing
