/*
 * Joins the server to platform files: a read error comes back as zero bytes, and after the first
 * failed write send() drops each later message without trying the file.
 */
#include "programs/lsp/standard_streams.hpp"

#include <cstdint>
#include <string>

namespace hextab::lsp {

std::size_t FileInput::read(char* buffer, std::size_t capacity) {
  const platform::File::ReadResult result =
      file_.read(reinterpret_cast<std::uint8_t*>(buffer), capacity);
  return result.error != 0 ? 0 : result.count;
}

void FileSink::send(const Json& message) {
  if (error_ != 0) return;  // the client is gone
  const std::string bytes = framed(message_text(message));
  error_ = file_.write_all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace hextab::lsp
