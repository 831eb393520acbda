// What the language server's timing benches share: the clock, the median
// of a run's rounds, and the didOpen of a table as an editor sends it.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "programs/lsp/server.hpp"

namespace hextab::lsp::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The framed body of a didOpen of `text` as the document file:///large.hex.
inline std::string did_open_message(const std::string& text) {
  return message_text({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didOpen"},
                       {"params",
                        {{"textDocument",
                          {{"uri", "file:///large.hex"},
                           {"languageId", "hextab"},
                           {"version", 1},
                           {"text", text}}}}}});
}

}  // namespace hextab::lsp::bench
