// The JSON that the JSON Lines and SARIF reports write: strings made from
// bytes as stored, and base64 for the bytes that a string cannot hold.
#pragma once

#include <string>
#include <string_view>

namespace hextab::json {

// A JSON string, quoted; a byte that is not part of valid UTF-8 becomes
// U+FFFD and sets `lossy`.
std::string string(std::string_view text, bool* lossy = nullptr);

// `"ROLE":NAME` and, when the name is not valid UTF-8, its exact bytes in
// `"ROLE_base64"`.
std::string name(std::string_view role, std::string_view name);

// The bytes in base64, padded with '='.
std::string base64(std::string_view bytes);

}  // namespace hextab::json
