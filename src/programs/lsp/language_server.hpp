// hextab-lsp's server whole: the protocol's lifecycle (Server), the open
// documents, their diagnostics, the code actions and each document's
// settings, wired together.
//
// The settings are asked of the client (workspace/configuration, section
// "hextab") after `initialized` and again on
// workspace/didChangeConfiguration, when the client says it can answer;
// hextab.toml files are read again on workspace/didChangeWatchedFiles.
// Whenever they may have changed, the diagnostics are sent again.
#pragma once

#include <string>

#include "programs/config/discovery.hpp"
#include "programs/lsp/code_actions.hpp"
#include "programs/lsp/diagnostics.hpp"
#include "programs/lsp/disk_bytes.hpp"
#include "programs/lsp/document_settings.hpp"
#include "programs/lsp/documents.hpp"
#include "programs/lsp/framing.hpp"
#include "programs/lsp/hover.hpp"
#include "programs/lsp/server.hpp"

namespace hextab::lsp {

struct Surroundings {
  config::FileSystem& files;
  std::string current_folder;  // absolute
  bool windows = false;        // file names as Windows spells them
};

class LanguageServer {
 public:
  LanguageServer(MessageSink& sink, std::string version, Server::Log log, Surroundings around);

  // Serves until `exit` or the end of the input; the exit status.
  int run(MessageReader& reader) { return server_.run(reader); }

 private:
  void initialized();
  void ask_for_settings();
  void tell(const std::string& message);

  Server::Log log_;
  Server server_;
  DocumentStore documents_;
  Diagnostics diagnostics_;
  SettingsOfDocuments settings_;
  CodeActions actions_;
  Hovers hovers_;
  DiskDecodings decodings_;
  bool asks_for_settings_ = false;
};

}  // namespace hextab::lsp
