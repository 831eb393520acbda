// The server's ends on the process's standard streams, as raw bytes (on
// Windows in binary mode, through the platform layer): standard input the
// frames come from, standard output the messages go to, one write each,
// and nothing else there.
#pragma once

#include "programs/lsp/framing.hpp"
#include "programs/lsp/server.hpp"
#include "system/platform.hpp"

namespace hextab::lsp {

class FileInput : public ByteInput {
 public:
  explicit FileInput(platform::File& file) : file_(file) {}
  std::size_t read(char* buffer, std::size_t capacity) override;

 private:
  platform::File& file_;
};

class FileSink : public MessageSink {
 public:
  explicit FileSink(platform::File& file) : file_(file) {}
  void send(const Json& message) override;
  // 0, or the errno value of the first write that failed.
  int error() const { return error_; }

 private:
  platform::File& file_;
  int error_ = 0;
};

}  // namespace hextab::lsp
