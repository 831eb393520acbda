// Pieces of the checker's messages, which are plain ASCII whatever the
// table holds.
#pragma once

#include <cstdint>
#include <string>

namespace hextab::check {

// "0A": a byte as a pair.
std::string hex_byte(std::uint8_t byte);

// One byte of a word as it reads in a message: printable ASCII as it is,
// anything else escaped.
std::string shown_byte(std::uint8_t byte);

// "1st", "2nd", "99th".
std::string ordinal(std::uint64_t n);

// "2,000,000".
std::string with_thousands(std::uint64_t n);

// The text of the warning that a table gives another count of bytes than
// --expect-bytes (or expect-bytes) says it should.
std::string wrong_byte_count(std::uint64_t bytes, std::uint64_t expected);

}  // namespace hextab::check
