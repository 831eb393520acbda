// Each table's options: the command line's over the settings of the
// hextab.toml that applies to it (programs/config), all read before any
// table is, so that a bad file ends the run with nothing read, converted
// or fixed.
#pragma once

#include <optional>
#include <string>

#include "programs/check/check_program.hpp"

namespace hextab::check_program {

// Why the run cannot begin: a file that is no configuration (its line and
// status 2), or, under -o, a file that ignores a warning -o keeps (a usage
// error, as the same --ignore is).
struct SettingsFault {
  std::string name;    // what the line names: "FILE:LINE:COLUMN" or "FILE"
  std::string reason;  // after it
  bool usage = false;
};

// Finds and reads the configuration of every table of `options` (as
// --config and --isolated say) into options.per_table.
std::optional<SettingsFault> read_table_settings(Options& options);

}  // namespace hextab::check_program
