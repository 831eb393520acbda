#include "programs/lsp/diagnostic_list.hpp"

#include <string>
#include <utility>

#include "programs/lsp/finding_place.hpp"
#include "table/check/finding_text.hpp"
#include "table/table_text.hpp"

namespace hextab::lsp {

Json published_list(Json all, std::uint64_t bytes, const DocumentText& text,
                    PositionEncoding encoding, const DocumentSettings& settings) {
  Json chosen = Json::array();
  for (Json& item : all) {
    if (settings.chosen(item.at("code").get_ref<const std::string&>())) {
      chosen.push_back(std::move(item));
    }
  }
  if (settings.expect_bytes && bytes != *settings.expect_bytes && settings.chosen("expect-bytes")) {
    // At the first line's start, as hextab-check reports it at 1:1.
    const std::string first = text.substr(0, std::min(text.size(), utf_8_byte_order_mark.size()));
    const std::size_t start = first == utf_8_byte_order_mark ? first.size() : 0;
    chosen.push_back({{"range", range_json(text, {start, start}, encoding)},
                      {"severity", 2},
                      {"code", "expect-bytes"},
                      {"source", "hextab"},
                      {"message", check::wrong_byte_count(bytes, *settings.expect_bytes)}});
  }
  if (chosen.size() <= settings.max_diagnostics) return chosen;
  const std::size_t more = chosen.size() - settings.max_diagnostics;
  Json shown = Json::array();
  for (std::size_t i = 0; i < settings.max_diagnostics; ++i) shown.push_back(std::move(chosen[i]));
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
