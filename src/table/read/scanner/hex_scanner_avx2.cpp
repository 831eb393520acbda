// The AVX2 path's entry for the scanner, compiled for AVX2 alone; the path
// is in avx2_path.hpp.
#include "table/read/scanner/avx2_path.hpp"

namespace hextab::detail {

HEXTAB_VECTOR_ENTRY std::size_t scan_chunks_avx2(const std::uint8_t* text, std::size_t size,
                                                 ScanState& state, std::uint8_t* out) {
  return scan_chunks_with<Avx2>(text, size, state, out);
}

}  // namespace hextab::detail
