// The git binary patch of a table whose every byte changes, and what it is
// made of: the SHA-1 that names git's objects, a zlib stream of stored
// blocks, and git's base 85.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hextab {

// A table whose every byte changes (a UTF-16 table in ASCII), as a git binary
// patch: the header, the full object names of both sides, and the new and
// the old content, each a zlib stream in git's base 85. `git apply` takes it
// and checks both sides; `patch` refuses it.
std::string git_binary_patch(std::string_view name, std::span<const std::uint8_t> old_bytes,
                             std::span<const std::uint8_t> new_bytes);

// The name git gives a file's content as a blob: the SHA-1 of
// "blob SIZE\0" and the bytes, in 40 hex digits.
std::string git_blob_name(std::span<const std::uint8_t> bytes);

}  // namespace hextab
