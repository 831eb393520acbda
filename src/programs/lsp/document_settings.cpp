/*
 * Turns the editor's JSON settings and a document's URI into the one set of settings that document
 * gets. Each editor layer goes through a reader that takes out and checks the server's own keys,
 * then hands the rest to the configuration reader. The class keeps both editor layers and a reader
 * of configuration files, which is made anew when the files or the options change. A question
 * about a document starts from defaults, lays the file's settings over them, then the two editor
 * layers. Faults pass through one function that drops repeats.
 */
#include "programs/lsp/document_settings.hpp"

#include <utility>

#include "programs/config/paths.hpp"

namespace hextab::lsp {

namespace {

// The server's own keys, which hextab.toml does not have.
constexpr std::string_view max_diagnostics_key = "max-diagnostics";
constexpr std::string_view config_key = "config";
constexpr std::string_view isolated_key = "isolated";

// A JSON value as the settings' reader takes it; a null is no key at all.
std::optional<config::SettingValue> setting_value(const Json& json) {
  using config::SettingValue;
  switch (json.type()) {
    case Json::value_t::boolean:
      return SettingValue{json.get<bool>()};
    case Json::value_t::number_integer:
      return SettingValue{json.get<std::int64_t>()};
    // The JSON library gives a parsed integer without a minus sign this type, so 5 comes here and
    // -5 to the case above.
    case Json::value_t::number_unsigned:
      // Beyond an int64, which TOML's integers are: a number all the same.
      if (json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return SettingValue{json.get<double>()};
      }
      return SettingValue{json.get<std::int64_t>()};
    case Json::value_t::number_float:
      return SettingValue{json.get<double>()};
    case Json::value_t::string:
      return SettingValue{json.get<std::string>()};
    case Json::value_t::array: {
      SettingValue::List list;
      for (const Json& item : json) {
        // Nulls inside a list are dropped too: [1, null, 2] becomes a list of two.
        if (std::optional<SettingValue> value = setting_value(item)) list.push_back(*value);
      }
      return SettingValue{std::move(list)};
    }
    case Json::value_t::object: {
      SettingValue::Table table;
      for (const auto& [key, item] : json.items()) {
        if (std::optional<SettingValue> value = setting_value(item)) {
          table.emplace_back(key, std::move(*value));
        }
      }
      return SettingValue{std::move(table)};
    }
    default:
      return std::nullopt;
  }
}

// Codes are appended, so the order of calls is the order of the layers. The other settings replace
// what a lower layer set, and only when this layer gives them, so layers must be laid from the
// lowest up.
void lay_over(DocumentSettings& document, const config::TableSettings& settings) {
  document.codes.insert(document.codes.end(), settings.codes.begin(), settings.codes.end());
  if (settings.words) document.fixes.words = *settings.words;
  if (settings.expect_bytes) document.expect_bytes = settings.expect_bytes;
  if (settings.unsafe_fixes) {
    // Kept in two places that must agree: the document's own flag and the one in its fix options.
    document.unsafe_fixes = *settings.unsafe_fixes;
    document.fixes.unsafe = *settings.unsafe_fixes;
  }
}

}  // namespace

// On false, `settings` may still hold keys read before the fault, so a caller that goes on must
// reset it, as both callers below do.
bool read_editor_settings(const Json& json, const std::string& where, bool takes_files,
                          EditorSettings& settings, std::string& why) {
  settings = EditorSettings();
  settings.keys.file = where;
  if (json.is_null()) return true;
  if (!json.is_object()) {
    why = where + ": the settings are an object of keys";
    return false;
  }
  // A copy, since each key handled here is erased: config::parse_settings must be left with the
  // file's keys alone.
  Json keys = json;
  if (const auto found = keys.find(max_diagnostics_key); found != keys.end()) {
    if (!found->is_null()) {
      // Refuses -1, 2.5 and "10" alike; 0 is taken.
      if (!found->is_number_unsigned()) {
        why = where + ": 'max-diagnostics' takes a number of diagnostics, 0 or more";
        return false;
      }
      settings.max_diagnostics = found->get<std::size_t>();
    }
    keys.erase(found);
  }
  for (const std::string_view key : {config_key, isolated_key}) {
    const auto found = keys.find(key);
    if (found == keys.end()) continue;
    // This test comes before the one for null, so where these keys are not taken, even a null one
    // is a fault.
    if (!takes_files) {
      why = where + ": '" + std::string(key) + "' is taken from initializationOptions alone";
      return false;
    }
    if (key == config_key && !found->is_null()) {
      if (!found->is_string()) {
        why = where + ": 'config' takes the name of a file";
        return false;
      }
      settings.config = found->get<std::string>();
    } else if (key == isolated_key && !found->is_null()) {
      if (!found->is_boolean()) {
        why = where + ": 'isolated' takes true or false";
        return false;
      }
      settings.isolated = found->get<bool>();
    }
    keys.erase(found);
  }
  // Only an `isolated` of true clashes with a file name; false goes with one.
  if (settings.config && settings.isolated) {
    why = where + ": 'config' and 'isolated' go one at a time";
    return false;
  }
  // `keys` is still an object here, so there is a value and it holds a table.
  const std::optional<config::SettingValue> value = setting_value(keys);
  const auto& table = std::get<config::SettingValue::Table>(value->value);
  if (const std::optional<config::ConfigurationError> error =
          config::parse_settings(table, settings.keys)) {
    why = error->message();
    return false;
  }
  return true;
}

std::optional<std::string> path_of_uri(std::string_view uri, bool windows) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = uri[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) {
      return std::nullopt;
    }
  }
  uri.remove_prefix(scheme.size());
  // Cut before the escapes are decoded, so that %3F or %23 in a file's name stays part of the
  // path.
  const std::size_t query = uri.find_first_of("?#");
  if (query != std::string_view::npos) uri = uri.substr(0, query);
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  if (path.empty()) return std::nullopt;
  if (path.front() != '/') {
    // file://host/share/t.hex: a share, on Windows //host/share.
    if (!windows) return std::nullopt;
    return "//" + path;
  }
  // file:///C:/t.hex: the drive's root, without the slash before it.
  if (windows && path.size() >= 3 && path[2] == ':') path.erase(0, 1);
  return path;
}

SettingsOfDocuments::SettingsOfDocuments(config::FileSystem& files, std::string current,
                                         bool windows, Fault fault)
    : files_(files), current_(std::move(current)), windows_(windows), fault_(std::move(fault)) {
  initial_.keys.file = "initializationOptions";
  workspace_.keys.file = "workspace configuration";
  // Makes the reader of files at once, so that `of` has one to ask even before `initialize`.
  files_changed();
}

void SettingsOfDocuments::fault(const std::string& message) {
  if (told_.insert(message).second) fault_(message);
}

void SettingsOfDocuments::initialize(const Json& options) {
  std::string why;
  if (!read_editor_settings(options, "initializationOptions", true, initial_, why)) {
    fault(why);
    // Drops what was read before the fault, so that no part of a faulty layer applies.
    initial_ = EditorSettings();
  }
  // Set only now, since reading replaces the whole of `initial_`. `of` places a document's path
  // against this folder.
  initial_.keys.folder = config::absolute_name(".", current_, windows_);
  // The options may name a file or ask for none, and those choices are handed over only when the
  // reader is made.
  files_changed();
}

// Replaces the whole former layer. The reader of files stays, since this layer can neither name a
// file nor turn files off.
void SettingsOfDocuments::workspace(const Json& section) {
  std::string why;
  if (!read_editor_settings(section, "workspace configuration", false, workspace_, why)) {
    fault(why);
    workspace_ = EditorSettings();
  }
  workspace_.keys.folder = config::absolute_name(".", current_, windows_);
}

void SettingsOfDocuments::files_changed() {
  configurations_ = std::make_unique<config::Configurations>(files_, current_, windows_);
  // A new reader knows nothing of the options, so they are applied again each time.
  if (initial_.config) configurations_->use_file(*initial_.config);
  if (initial_.isolated) configurations_->use_none();
  // A fault of a file is told again once the file is read again.
  told_.clear();
}

DocumentSettings SettingsOfDocuments::of(const std::string& uri) {
  DocumentSettings settings;
  const std::optional<std::string> path = path_of_uri(uri, windows_);
  const config::TableConfiguration file = configurations_->of_table(path.value_or("-"));
  if (file.error != nullptr) {
    fault(file.error->message());
  } else if (file.configuration != nullptr) {
    lay_over(settings, file.settings);
  }
  // The later layer wins: with max-diagnostics 50 in the options and 20 in the workspace, the
  // document gets 20.
  for (const EditorSettings* editor : {&initial_, &workspace_}) {
    std::optional<std::string> under;
    if (path) {
      under =
          config::path_under(config::absolute_name(*path, current_, windows_), editor->keys.folder);
    }
    lay_over(settings, config::settings_for(editor->keys, under));
    if (editor->max_diagnostics) settings.max_diagnostics = *editor->max_diagnostics;
  }
  return settings;
}

}  // namespace hextab::lsp
