// The settings of each open document, in three layers, each over the one
// before: the hextab.toml that hextab-check would take for the file
// (found from the file's folder upward, or the one "config" names, or none
// with "isolated"), then the client's initializationOptions, then its
// workspace configuration (section "hextab"). The editor's layers take the
// file's keys (select, ignore, words, expect-bytes, unsafe-fixes,
// per-file), read by the same rules (config::parse_settings), and the
// server's own: max-diagnostics, and in initializationOptions "config" and
// "isolated", as the command line's --config and --isolated.
//
// A document that is no file (an untitled buffer) takes the keys of the
// file it would find from the current folder, as standard input does. A
// layer that is no configuration is told (to the log and to the user) once
// for each fault, and the document takes the layers below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "programs/config/configuration.hpp"
#include "programs/config/discovery.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "table/fix/fixes.hpp"

namespace hextab::lsp {

inline constexpr std::size_t default_max_diagnostics = 1000;

struct DocumentSettings {
  std::vector<config::CodeLayer> codes;  // each layer's, in order
  FixOptions fixes;
  std::optional<std::uint64_t> expect_bytes;
  bool unsafe_fixes = false;
  std::size_t max_diagnostics = default_max_diagnostics;

  bool chosen(std::string_view code) const { return config::code_enabled(codes, code); }
};

// One layer the editor gives: the file's keys, and the server's.
struct EditorSettings {
  config::Configuration keys;
  std::optional<std::size_t> max_diagnostics;
  std::optional<std::string> config;
  bool isolated = false;
};

// Reads `json` (an object, or null for none) given by `where` (as messages
// name it: "initializationOptions"); false, with why, when it is none.
bool read_editor_settings(const Json& json, const std::string& where, bool takes_files,
                          EditorSettings& settings, std::string& why);

// The path of a file: URI ("file:///home/a%20b/t.hex" -> "/home/a b/t.hex",
// on Windows "file:///C:/t.hex" -> "C:/t.hex"); nothing for another URI.
std::optional<std::string> path_of_uri(std::string_view uri, bool windows);

class SettingsOfDocuments {
 public:
  using Fault = std::function<void(const std::string& message)>;
  SettingsOfDocuments(config::FileSystem& files, std::string current, bool windows, Fault fault);

  void initialize(const Json& options);
  void workspace(const Json& section);
  // hextab.toml files may have changed: they are read again.
  void files_changed();

  DocumentSettings of(const std::string& uri);

 private:
  void fault(const std::string& message);

  config::FileSystem& files_;
  std::string current_;
  bool windows_;
  Fault fault_;
  std::unique_ptr<config::Configurations> configurations_;
  EditorSettings initial_;
  EditorSettings workspace_;
  std::set<std::string> told_;
};

}  // namespace hextab::lsp
