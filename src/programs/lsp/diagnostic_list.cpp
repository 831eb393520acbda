/*
 * Finishes a document's diagnostic array after its findings have become JSON: the byte count
 * warning is appended while there is room under the cap, then one closing entry tells how many
 * were left out. Both steps go by the chosen count and not by the array's size, so the caller
 * passes the full count even though it built fewer entries.
 */
#include "programs/lsp/diagnostic_list.hpp"

#include <string>
#include <utility>

#include "programs/lsp/finding_place.hpp"
#include "table/check/finding_text.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

Json published_list(Json shown, std::uint64_t chosen, std::uint64_t bytes, const DocumentText& text,
                    PositionEncoding encoding, const DocumentSettings& settings) {
  if (settings.expect_bytes && bytes != *settings.expect_bytes && settings.chosen("expect-bytes")) {
    // Counted before the test for room, so a warning that does not fit is still part of the
    // remainder: with a cap of 100 and 100 findings chosen, the closing entry says 1 more.
    ++chosen;
    if (shown.size() < settings.max_diagnostics) {
      // At the first line's start, as hextab-check reports it at 1:1.
      const std::string first = text.substr(0, std::min(text.size(), utf_8_byte_order_mark.size()));
      const std::size_t start = first == utf_8_byte_order_mark ? first.size() : 0;
      shown.push_back({{"range", range_json(text, {start, start}, encoding)},
                       {"severity", 2},
                       {"code", "expect-bytes"},
                       {"source", "hextab"},
                       {"message", check::wrong_byte_count(bytes, *settings.expect_bytes)}});
    }
  }
  if (chosen <= settings.max_diagnostics) return shown;
  const std::uint64_t more = chosen - settings.max_diagnostics;
  const Json range = shown.empty() ? range_json(text, {0, 0}, encoding) : shown.back().at("range");
  shown.push_back(
      {{"range", range},
       {"severity", 3},
       {"source", "hextab"},
       {"message", check::with_thousands(more) + (more == 1 ? " more finding" : " more findings") +
                       " not shown: max-diagnostics is " +
                       std::to_string(settings.max_diagnostics)}});
  return shown;
}

}  // namespace hextab::lsp
