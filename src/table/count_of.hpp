// A count and the noun it counts, as the checker's messages and summaries
// say it: "1 byte", "3 bytes".
#pragma once

#include <cstdint>
#include <string>

namespace hextab {

inline std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace hextab
