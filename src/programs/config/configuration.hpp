// hextab.toml, a team's choices written once: what its keys say, read from
// its text, and the settings that apply to one table of its folder.
//
//   include = ["**/*.hex"]          which files under a folder are tables
//   exclude = ["vendor"]
//   select = ["lower-case"]         codes, as hextab-check's --select
//   ignore = ["long-line"]          and --ignore take them
//   words = "little"                or "big", as --words
//   expect-bytes = 256              as --expect-bytes
//   unsafe-fixes = false
//   [[per-file]]                    any of the keys but include and
//   files = ["spd/*.hex"]           exclude, for the files the globs name
//   expect-bytes = 512
//
// A table's settings are the file's keys, then those of each [[per-file]]
// section that names it, in their order: a later key replaces an earlier
// one, but for the codes, where each part chooses as the command line
// does (see code_enabled). The command line's options then override them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "programs/config/glob.hpp"
#include "table/fix/table_fix.hpp"

namespace hextab::config {

// The configuration file's name, in each folder that has one.
inline constexpr const char* file_name = "hextab.toml";

// Where in the file a key or a value is: line and column from 1 (0 when
// the fault is of the file as a whole, such as one that cannot be read).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const Position&) const = default;
};

// A code as the file names it, in finding_codes' own spelling.
struct NamedCode {
  std::string_view code;
  Position at;
};

// What one part of the file (its top, or a [[per-file]] section) says.
struct Settings {
  std::optional<std::vector<Glob>> include;  // the top only
  std::optional<std::vector<Glob>> exclude;  // the top only
  std::optional<std::vector<NamedCode>> select;
  std::optional<std::vector<NamedCode>> ignore;
  std::optional<WordOrder> words;
  std::optional<std::uint64_t> expect_bytes;
  std::optional<bool> unsafe_fixes;
};

struct PerFile {
  std::vector<Glob> files;
  Settings settings;
};

struct Configuration {
  std::string file;    // as messages name it
  std::string folder;  // what its globs are relative to: absolute, '/' between parts
  Settings top;
  std::vector<PerFile> per_file;
};

// A file that is no configuration: "FILE:LINE:COLUMN: REASON", or
// "FILE: REASON" when it has no position.
struct ConfigurationError {
  std::string file;
  Position at;
  std::string key;  // the key at fault, as the file spells it ("per-file.ignore"), or ""
  std::string reason;
  std::string message() const;
};

// Reads `text`, the content of `configuration.file`, into `configuration`'s
// settings: an unknown key, a value of another type than its key takes, an
// unknown code, a glob that is none, or text that is no TOML, is an error
// naming its position and the key.
std::optional<ConfigurationError> parse_configuration(std::string_view text,
                                                      Configuration& configuration);

// A value of the same keys as another form gives them (an editor's JSON
// settings): a boolean, an integer, a floating-point number, a string, a
// list, or a table of keys in their order.
struct SettingValue {
  using List = std::vector<SettingValue>;
  using Table = std::vector<std::pair<std::string, SettingValue>>;
  // Declared here and made in the .cpp, so that clang 14 need not make a
  // default value while the pair of a Table is still being defined.
  SettingValue();
  template <typename Value>
  SettingValue(Value given) : value(std::move(given)) {}
  std::variant<bool, std::int64_t, double, std::string, List, Table> value;
};

// Reads `table` into `configuration`'s settings by the rules that the
// file's text is read by (parse_configuration): the same keys, types and
// faults, which name no position (their `at` is 0).
std::optional<ConfigurationError> parse_settings(const SettingValue::Table& table,
                                                 Configuration& configuration);

// What one part of a table's settings says of the codes.
struct CodeLayer {
  std::optional<std::vector<NamedCode>> select;
  std::vector<NamedCode> ignore;
};

// Whether the layers, in order, leave `code` chosen: each that selects
// chooses its codes alone, and then each drops those it ignores, as ruff's
// select and ignore do from one layer of its settings to the next. With no
// layer, every code is chosen.
bool code_enabled(std::span<const CodeLayer> layers, std::string_view code);

// The settings of one table.
struct TableSettings {
  std::vector<CodeLayer> codes;  // the file's, then each section's that names the table
  std::optional<WordOrder> words;
  std::optional<std::uint64_t> expect_bytes;
  std::optional<bool> unsafe_fixes;
};

// The settings that `configuration` gives the table at `path`, relative to
// its folder with '/' between the parts; a table outside its folder
// (nothing for `path`) takes the file's own keys alone.
TableSettings settings_for(const Configuration& configuration,
                           const std::optional<std::string>& path);

// Whether the file's include and exclude leave out the file at `path`,
// taken as settings_for takes it: exclude names it (or a folder it lies
// in), or include is given and names it not. A configuration file is no
// table, so a hextab.toml is left out too, whatever the globs say (a
// nearer one without include would otherwise take itself for one). A file
// outside the folder (nothing for `path`) is not left out: the globs say
// nothing of it.
bool leaves_out(const Configuration& configuration, const std::optional<std::string>& path);

}  // namespace hextab::config
