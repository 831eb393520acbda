/*
 * Cuts a byte stream into length-prefixed messages, and frames outgoing ones. MessageReader keeps
 * unread bytes between buffered_begin_ and buffered_end_; next() parses a header there, calls
 * fill() while it is incomplete, then hands over the body or reports a malformed frame. A
 * malformed frame leaves its body's length in body_left_to_skip_, which the following next() must
 * use up before it looks for a header. next_if_buffered() shares the parsing but does not touch
 * the input.
 */
#include "programs/lsp/framing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace hextab::lsp {

namespace {

constexpr std::size_t read_size = 64 * 1024;
// A header longer than this is not one: it is dropped, a malformed frame.
constexpr std::size_t longest_header = 16 * 1024;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_in_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A length as the header gives it, decimal digits; false, with why, for
// anything else.
bool parse_length(std::string_view text, std::uint64_t& length, std::string& why) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the loop below
  // cannot overflow. "52" goes 0, 5, 52. A sign or an inner blank is refused as well.
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    why = "Content-Length is not a number: \"" + std::string(text.substr(0, 40)) + "\"";
    return false;
  }
  length = 0;
  for (const char c : text) length = length * 10 + static_cast<unsigned>(c - '0');
  return true;
}

}  // namespace

MessageReader::MessageReader(ByteInput& input, std::size_t largest_body)
    : input_(input), largest_body_(largest_body), buffer_(read_size) {}

// Makes room before reading: an empty buffer starts again at 0, and a full one moves its unread
// bytes to the front. Moving them invalidates views into the buffer, so parsing starts afresh
// after a fill. Once ended_ is set the input is not read again.
bool MessageReader::fill() {
  if (ended_) return false;
  if (buffered_begin_ == buffered_end_) buffered_begin_ = buffered_end_ = 0;
  if (buffered_end_ == buffer_.size()) {
    if (buffered_begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + buffered_begin_,
                   buffered_end_ - buffered_begin_);
      buffered_end_ -= buffered_begin_;
      buffered_begin_ = 0;
    } else {
      buffer_.resize(buffer_.size() * 2);
    }
  }
  const std::size_t count =
      input_.read(buffer_.data() + buffered_end_, buffer_.size() - buffered_end_);
  if (count == 0) ended_ = true;
  buffered_end_ += count;
  return count != 0;
}

// Line ends left between messages are consumed here; otherwise buffered_header() would take one
// for an empty header and report a missing length.
bool MessageReader::skip_blank_lines() {
  while (buffered_begin_ != buffered_end_ &&
         (buffer_[buffered_begin_] == '\r' || buffer_[buffered_begin_] == '\n')) {
    ++buffered_begin_;
  }
  return buffered_begin_ != buffered_end_;
}

// Consumes nothing: header.end tells the caller how far to advance. False means that the empty
// line has not arrived yet, and the next call scans from the start again. For "Content-Length:
// 52", CR LF, CR LF, the end is 22. A bad line does not stop the scan, since the header's end and
// a usable length are still needed to skip the frame; the first reason found is kept.
bool MessageReader::buffered_header(Header& header) {
  const std::string_view bytes(buffer_.data() + buffered_begin_, buffered_end_ - buffered_begin_);
  header = Header();
  std::size_t line_begin = 0;
  for (;;) {
    const std::size_t line_feed = bytes.find('\n', line_begin);
    if (line_feed == std::string_view::npos) return false;
    std::string_view line = bytes.substr(line_begin, line_feed - line_begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line_begin = line_feed + 1;
    if (line.empty()) break;  // the header's end
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      if (header.why.empty()) header.why = "a header line without a colon";
      continue;
    }
    if (!equal_in_any_case(trimmed(line.substr(0, colon)), "content-length")) continue;
    std::uint64_t length = 0;
    std::string why;
    if (!parse_length(trimmed(line.substr(colon + 1)), length, why)) {
      if (header.why.empty()) header.why = why;
      continue;
    }
    if (header.has_length && length != header.length && header.why.empty()) {
      header.why = "two Content-Length fields that differ";
    }
    header.has_length = true;
    header.length = length;
  }
  if (header.has_length && header.length > largest_body_ && header.why.empty()) {
    // Skipped by its length, never held.
    header.why = "a message longer than " + std::to_string(largest_body_) + " bytes";
  }
  if (!header.has_length && header.why.empty()) header.why = "a header without Content-Length";
  header.end = line_begin;
  return true;
}

void MessageReader::drop_oversized_header() {
  // Keeps the last bytes, which may begin the end of a header.
  buffered_begin_ = buffered_end_ - 3;
}

bool MessageReader::take_body(const Header& header, Frame& frame, bool may_read) {
  const std::size_t length = static_cast<std::size_t>(header.length);  // at most largest_body_
  const std::size_t have = buffered_end_ - buffered_begin_ - header.end;
  // Leaves before anything is consumed, so a later next() finds the header still in place.
  if (!may_read && have < length) return false;
  // Allocated before buffered_begin_ moves: if this throws, next() can still skip the header and
  // the body from where they stand. A body of length 0 still gets one byte.
  frame.body.bytes.reset(new char[std::max<std::size_t>(length, 1)]);
  frame.body.size = length;
  buffered_begin_ += header.end;
  const std::size_t from_buffer = std::min(have, length);
  std::memcpy(frame.body.bytes.get(), buffer_.data() + buffered_begin_, from_buffer);
  buffered_begin_ += from_buffer;
  // The rest straight into the body: a large text is copied once.
  for (std::size_t at = from_buffer; at < length;) {
    const std::size_t count = input_.read(frame.body.bytes.get() + at, length - at);
    if (count == 0) {
      ended_ = true;
      return false;
    }
    at += count;
  }
  return true;
}

bool MessageReader::next(Frame& frame) {
  frame = Frame();
  for (;;) {
    // The skip is put off until this call, so a malformed frame is reported without waiting for
    // its body to arrive.
    while (body_left_to_skip_ > 0) {
      if (buffered_begin_ == buffered_end_ && !fill()) return false;
      const std::size_t skipped = static_cast<std::size_t>(
          std::min<std::uint64_t>(body_left_to_skip_, buffered_end_ - buffered_begin_));
      buffered_begin_ += skipped;
      body_left_to_skip_ -= skipped;
    }
    Header header;
    if (skip_blank_lines() && buffered_header(header)) {
      if (header.why.empty()) {
        try {
          return take_body(header, frame, true);
        } catch (const std::bad_alloc&) {
          header.why = "no memory for a message of " + std::to_string(header.length) + " bytes";
        }
      }
      buffered_begin_ += header.end;
      // Without a length, reading resumes right after the header. With two that differ, the last
      // one read is skipped.
      body_left_to_skip_ = header.has_length ? header.length : 0;
      frame.malformed = true;
      frame.why = header.why;
      return true;
    }
    // Tested before reading more, so a stream with no header end cannot pile up in the buffer. It
    // also guarantees the three bytes that drop_oversized_header() keeps.
    if (buffered_end_ - buffered_begin_ > longest_header) {
      drop_oversized_header();
      frame.malformed = true;
      frame.why = "a header longer than " + std::to_string(longest_header) + " bytes";
      return true;
    }
    if (!fill()) return false;
  }
}

bool MessageReader::next_if_buffered(Frame& frame) {
  if (body_left_to_skip_ > 0) return false;
  Header header;
  // A malformed header is left unconsumed for next() to report.
  if (!skip_blank_lines() || !buffered_header(header) || !header.why.empty()) return false;
  frame = Frame();
  return take_body(header, frame, false);
}

std::string framed(std::string_view body) {
  // The length counts bytes, not characters: a body of "{}" is announced as 2.
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body);
  return message;
}

}  // namespace hextab::lsp
