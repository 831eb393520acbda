// The checker's classifier through the scanner's SSE2 path, compiled for SSE2
// alone and chosen at run time.
#include "table/check/chunk_classes.hpp"
#include "table/read/scanner/sse2_path.hpp"

namespace hextab::check {
HEXTAB_VECTOR_ENTRY void classify_sse2(const std::uint8_t* text, std::size_t count,
                                       ChunkMasks* masks) {
  classify_with<detail::Sse2, detail::chunk_size>(text, count, masks);
}

}  // namespace hextab::check
