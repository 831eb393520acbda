// hextab-dump's command line: its options and the one or two names.
#pragma once

#include <string>
#include <vector>

#include "table/dump/table_dump.hpp"

namespace hextab {

struct DumpOptions {
  TableLayout layout;
  const char* bytes_name = nullptr;  // "-" for standard input
  const char* table_name = nullptr;  // standard output when none or "-"
  bool help = false;
  bool version = false;
};

// What --help shows.
extern const char dump_usage_text[];

// Fills `options` from the program's arguments, its own name first, read as
// GNU tools read theirs: options anywhere, long ones by any unambiguous
// prefix, "--opt=value", "--" ending them, "-" as a name. Returns the message
// of a usage error, or an empty string. The names point into `arguments`.
std::string parse_dump_options(std::vector<std::string>& arguments, DumpOptions& options);

}  // namespace hextab
