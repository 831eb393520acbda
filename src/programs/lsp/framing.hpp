// The base protocol's framing: each message is a header of lines
// ("Content-Length: 52", any other field ignored; names in any case; lines
// ended by CR LF, or a LF alone) and an empty line, then the body of that
// many bytes, which is JSON.
//
// The reader takes bytes as they come: a message split across reads, or
// several in one read. A header that gives no length (a line without a colon,
// a length that is no number or beyond the largest body, two lengths that
// differ) is a malformed frame, told apart from the messages, and the reader
// goes on after it: after its body when its length is known, else after its
// header. The end of the input, even inside a message, ends the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hextab::lsp {

// Where the bytes come from: standard input, or a test's script.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to `capacity` bytes into `buffer`; 0 only at the end of the input
  // (or when it cannot be read).
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
};

// A message's body, read into memory of its own so that a large text in it
// can stay where it lies (the buffer is not zeroed first).
struct MessageBody {
  std::shared_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

struct Frame {
  bool malformed = false;
  std::string why;   // for a malformed frame
  MessageBody body;  // for a message
};

class MessageReader {
 public:
  // A body longer than `largest_body` is a malformed frame, skipped without
  // being held.
  static constexpr std::size_t default_largest_body = std::size_t{1} << 30;
  explicit MessageReader(ByteInput& input, std::size_t largest_body = default_largest_body);

  // The next frame; false at the end of the input.
  bool next(Frame& frame);
  // The next frame when its bytes are all read already: never waits for
  // the input.
  bool next_if_buffered(Frame& frame);

 private:
  struct Header {
    std::size_t end = 0;  // the header's bytes from buffered_begin_
    bool has_length = false;
    std::uint64_t length = 0;
    std::string why;  // empty for a good header
  };
  // The header at the start of what is buffered, if it is there whole.
  bool buffered_header(Header& header);
  bool fill();  // reads more; false at the end of the input
  bool skip_blank_lines();
  bool take_body(const Header& header, Frame& frame, bool may_read);
  void drop_oversized_header();

  ByteInput& input_;
  std::size_t largest_body_;
  std::vector<char> buffer_;
  std::size_t buffered_begin_ = 0;
  std::size_t buffered_end_ = 0;
  bool ended_ = false;
  std::uint64_t body_left_to_skip_ = 0;  // of a malformed frame
};

// `body` framed as a message: its header, then itself.
std::string framed(std::string_view body);

}  // namespace hextab::lsp
