// The SSE2 path's entry for the scanner, compiled for SSE2 alone; the path
// is in sse2_path.hpp.
#include "table/read/scanner/sse2_path.hpp"

namespace hextab::detail {

HEXTAB_VECTOR_ENTRY std::size_t scan_chunks_sse2(const std::uint8_t* text, std::size_t size,
                                                 ScanState& state, std::uint8_t* out) {
  return scan_chunks_with<Sse2>(text, size, state, out);
}

}  // namespace hextab::detail
