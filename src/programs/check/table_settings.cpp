/*
 * Settles which tables a run takes and what is chosen for each, working on the caller's Options in
 * place. Folders among the names are first replaced by their tables, since the configuration is
 * then looked up by each table's own name. What the file sets is merged with the command line into
 * one TableChoices per table. The first fault ends the work and is returned; an empty result means
 * that the options are ready.
 */
#include "programs/check/table_settings.hpp"

#include <vector>

#include "programs/check/table_list.hpp"
#include "programs/config/discovery.hpp"
#include "table/check/finding_codes.hpp"

namespace hextab::check_program {
namespace {

std::string place_of(const std::string& file, const config::Position& at) {
  return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

// Under -o, an ignore in the file of a warning that -o keeps.
std::optional<SettingsFault> ignored_under_output(const config::TableConfiguration& table) {
  // The ignore lists themselves are searched, not the codes left enabled once the layers are
  // combined, so that the fault can point at the line and column of the name.
  for (const config::CodeLayer& layer : table.settings.codes) {
    for (const config::NamedCode& named : layer.ignore) {
      for (const KeptWarning& kept : kept_under_output) {
        if (named.code != kept.code) continue;
        return SettingsFault{place_of(table.configuration->file, named.at),
                             "'ignore' names " + std::string(kept.code) +
                                 ", which does not go with '-o', which never writes " +
                                 kept.never_written + ": " + kept.instead,
                             true};
      }
    }
  }
  return std::nullopt;
}

// The table's choices: the file's layers of codes, then the command line's
// (its --select chooses alone, its --ignore drops more), and the command
// line's --words and --expect-bytes over the file's, and --unsafe-fixes
// or the file's unsafe-fixes = true.
TableChoices choices_of(const Options& options, const config::TableSettings& settings) {
  TableChoices choices;
  // Sets this entry apart from the default TableChoices that a table without a configuration gets.
  choices.configured = true;
  std::string dropped;
  for (const FindingCode& entry : finding_codes()) {
    // With --select the file's layers are not asked at all. Without it a code needs both sides:
    // one that the file enables and --ignore names is dropped. The result is kept as what to leave
    // out, so two dropped codes A and B reach ignore() as "A,B".
    const bool chosen = options.selects ? options.choice.chosen(entry.code)
                                        : config::code_enabled(settings.codes, entry.code) &&
                                              !options.choice.ignores(entry.code);
    if (chosen) continue;
    if (!dropped.empty()) dropped += ',';
    dropped += entry.code;
  }
  if (!dropped.empty()) choices.choice.ignore(dropped);
  if (options.output != nullptr) {
    for (const KeptWarning& kept : kept_under_output) choices.choice.keep(kept.code);
    choices.choice.keep_giving_bytes(kept_under_output_giving_bytes);
  }
  choices.fixes = options.style.fixes;
  // Either side can turn unsafe fixes on; a false in the file does not undo the command line's
  // flag.
  choices.fixes.unsafe = options.style.fixes.unsafe || settings.unsafe_fixes.value_or(false);
  // Here unsplit counts as no choice made on the command line, and only then does the file's word
  // order apply.
  if (choices.fixes.words == WordOrder::unsplit && settings.words) {
    choices.fixes.words = *settings.words;
  }
  choices.expected_bytes = options.expected_bytes ? options.expected_bytes : settings.expect_bytes;
  return choices;
}

std::optional<SettingsFault> folders_refused(const std::vector<std::string>& names) {
  const std::optional<FolderFault> fault = isolated_folder(names);
  if (!fault) return std::nullopt;
  return SettingsFault{fault->name, fault->reason, fault->usage};
}

}  // namespace

// Needs at least one name in options.tables unless --isolated is set. After a fault the names may
// already have been moved from, so the list is not to be used then.
std::optional<SettingsFault> read_table_settings(Options& options) {
  // Under --isolated no file is read, and a folder is refused for want of
  // its include.
  if (options.isolated) return folders_refused(options.tables);
  config::SystemFileSystem files;
  config::Configurations configurations(files, platform::current_folder(),
                                        platform::backslash_separates_names());
  if (options.config != nullptr) configurations.use_file(options.config);
  // Copied before the expansion, which overwrites the list, so that the message below can still
  // give the name as typed.
  const std::string first = options.tables.front();
  bool any_folder = false;
  if (std::optional<FolderFault> fault =
          expand_folders(options.tables, configurations, files, any_folder)) {
    return SettingsFault{fault->name, fault->reason, fault->usage};
  }
  // Refused even when the folder holds a single table.
  if (any_folder && options.output != nullptr) {
    return SettingsFault{first, "a folder: option '-o' takes one table", true};
  }
  std::vector<config::TableConfiguration> found;
  std::vector<std::string> kept;  // the tables, less those --force-exclude leaves out
  bool any = false;
  for (std::string& name : options.tables) {
    // Standard input is found as --stdin-filename names it.
    config::TableConfiguration table = configurations.of_table(shown_name_of(options, name));
    if (table.error != nullptr) {
      const config::ConfigurationError& error = *table.error;
      return SettingsFault{error.at.line != 0 ? place_of(error.file, error.at) : error.file,
                           error.reason};
    }
    // Skipped before either push, so that `found` and `kept` stay in step, and before the -o test,
    // so that a table left out raises no fault there. The list may end up empty.
    if (options.force_exclude && table.configuration != nullptr &&
        config::leaves_out(*table.configuration, table.path)) {
      continue;
    }
    if (table.configuration != nullptr && options.output != nullptr) {
      if (std::optional<SettingsFault> fault = ignored_under_output(table)) return fault;
    }
    any = any || table.configuration != nullptr;
    found.push_back(std::move(table));
    kept.push_back(std::move(name));
  }
  options.tables = std::move(kept);
  if (!any) return std::nullopt;
  auto per_table = std::make_shared<std::vector<TableChoices>>();
  // One entry for each table kept, in the same order, so that an index into options.tables serves
  // here too; hence the default entry for a table without a configuration.
  for (const config::TableConfiguration& table : found) {
    per_table->push_back(table.configuration != nullptr ? choices_of(options, table.settings)
                                                        : TableChoices{});
  }
  options.per_table = std::move(per_table);
  return std::nullopt;
}

}  // namespace hextab::check_program
