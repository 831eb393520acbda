// The part of a TOML document that hextab.toml's keys are read from: the
// keys of its top and of each [[per-file]] section, in order, each with
// its value and where both are. The settings are read from this (see
// configuration.cpp), as toml++ parsed it from the file's text or as it
// was made from an editor's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hextab::config {

// Where in the file a key or a value is: line and column from 1 (0 when
// the fault is of the file as a whole, such as one that cannot be read).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const Position&) const = default;
};

struct TomlValue {
  enum class Kind { string, integer, boolean, list, other };
  Kind kind = Kind::other;
  const char* type = "";  // as messages name it: "a string", "a list", ...
  Position at;
  std::string_view text;  // of a string
  std::int64_t integer = 0;
  bool boolean = false;
  std::vector<TomlValue> items;  // of a list
};

struct TomlEntry {
  std::string_view key;
  Position at;
  TomlValue value;
};

struct TomlSection {
  Position at;
  std::vector<TomlEntry> entries;
};

struct TomlDocument {
  std::vector<TomlEntry> top;  // but per-file
  // per-file, when it is no list of sections ([per-file], per-file = []).
  std::optional<TomlValue> per_file_value;
  std::vector<TomlSection> per_file;
};

}  // namespace hextab::config
