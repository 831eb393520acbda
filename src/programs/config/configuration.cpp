/*
 * Reads a configuration, from TOML text or from a tree of SettingValue, and works out which
 * settings and codes apply to a path. Both sources become a toml++ table that read_document()
 * walks with one SettingsReader, so they share the same keys, checks and messages. The first fault
 * ends the reading and is returned, which leaves the Configuration partly filled and not fit for
 * use. Afterwards settings_for() lays the top settings and then each matching section over one
 * another, code_enabled() decides on a code from the resulting layers, and leaves_out() applies
 * include and exclude.
 */
#include "programs/config/configuration.hpp"

#include <algorithm>
#include <type_traits>

// toml++ in this one file, whole (header-only): its parser, without
// exceptions (a fault is a result to report), without its writers, and
// without the wide-character names of files that it offers on Windows or
// TOML's features not yet released.
#define TOML_HEADER_ONLY 1
// These macros must stand before the include, since the header reads them. Without exceptions
// toml::parse returns a result that tests false on a fault, which parse_configuration() relies on.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#define TOML_ENABLE_UNRELEASED_FEATURES 0
#include <toml++/toml.h>

#include "table/check/finding_codes.hpp"

namespace hextab::config {
namespace {

Position position_of(const toml::source_region& region) {
  return {region.begin.line, region.begin.column};
}

// A value's type as a message names it.
const char* type_of(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::table:
      return "a table";
    default:
      // What is left after the cases above are TOML's dates, times and date-times.
      return "a date or a time";
  }
}

// Reads the keys of one part of the file (its top, or a [[per-file]]
// section) into `settings`, the first fault into `error`.
class SettingsReader {
 public:
  // Holds both by reference. The configuration's `file` must be set before reading, since each
  // fault copies it.
  SettingsReader(const Configuration& configuration, std::optional<ConfigurationError>& error)
      : configuration_(configuration), error_(error) {}

  // `section` is "" at the top, else the name keys are given under in
  // messages ("per-file").
  bool read(const toml::table& table, std::string_view section, Settings& settings,
            std::vector<Glob>* files) {
    // section_ and key_ are kept for the messages of wrong_type() and fail(). They are views, so
    // the table and the section name must stay alive during the reading.
    section_ = section;
    // toml++ keeps the keys of a table sorted, so with several faults the one reported is the
    // first by key name, not by line.
    for (auto&& [key, value] : table) {
      key_ = key.str();
      if (section.empty() && key_ == "per-file") continue;  // read by read_document
      if (!read_key(key_, position_of(key.source()), value, settings, files)) return false;
    }
    return true;
  }

 private:
  bool read_key(std::string_view name, Position where, const toml::node& value, Settings& settings,
                std::vector<Glob>* files) {
    // At the top `files` is a null pointer, and "files" is refused there as an unknown key before
    // the pointer could be used.
    const bool top = section_.empty();
    if (name == "files" && !top) return globs(value, *files);
    if (name == "include" || name == "exclude") {
      if (!top) {
        return fail(where, "'" + std::string(name) +
                               "' goes at the top of the file: a [[per-file]] section is of "
                               "files already chosen");
      }
      // emplace() makes the list exist even when it is empty, and that differs from a missing key:
      // include = [] matches no path, so leaves_out() then leaves out every path it is given.
      return globs(value, (name == "include" ? settings.include : settings.exclude).emplace());
    }
    // Here too an empty list counts as given: select = [] turns off every code enabled until then,
    // while a missing select changes nothing.
    if (name == "select") return codes(value, settings.select.emplace());
    if (name == "ignore") return codes(value, settings.ignore.emplace());
    if (name == "words") return words(value, settings.words);
    if (name == "expect-bytes") return byte_count(value, settings.expect_bytes);
    if (name == "unsafe-fixes") {
      const toml::value<bool>* flag = value.as_boolean();
      if (flag == nullptr) return wrong_type(value, "true or false");
      settings.unsafe_fixes = flag->get();
      return true;
    }
    return fail(where, "unknown key '" + std::string(name) + "'" +
                           (top ? std::string(": the keys are include, exclude, select, ignore, "
                                              "words, expect-bytes, unsafe-fixes and [[per-file]]")
                                : std::string(" in [[per-file]]: its keys are files, select, "
                                              "ignore, words, expect-bytes and unsafe-fixes")));
  }

  // A list of strings, each given to `take` with its position.
  template <typename Take>
  bool strings(const toml::node& value, const char* wanted, Take take) {
    // The value has to be a list even for one entry: a bare string is a wrong type. Entries are
    // taken in order up to the first fault, and those already taken stay in the result.
    const toml::array* list = value.as_array();
    if (list == nullptr) return wrong_type(value, wanted);
    for (const toml::node& item : *list) {
      const toml::value<std::string>* text = item.as_string();
      if (text == nullptr) return wrong_type(item, wanted);
      if (!take(std::string_view(text->get()), position_of(item.source()))) return false;
    }
    return true;
  }

  bool globs(const toml::node& value, std::vector<Glob>& into) {
    return strings(value, "a list of globs", [&](std::string_view text, Position at) {
      std::string why;
      std::optional<Glob> glob = Glob::parse(text, why);
      // The position is that of the entry, not of the key, so the message points at the bad glob
      // within a long list.
      if (!glob) return fail(at, "'" + std::string(text) + "' is no glob: " + why);
      into.push_back(std::move(*glob));
      return true;
    });
  }

  bool codes(const toml::node& value, std::vector<NamedCode>& into) {
    return strings(value, "a list of codes", [&](std::string_view text, Position at) {
      const FindingCode* entry = finding_code_named(text);
      if (entry == nullptr) return fail(at, "unknown code '" + std::string(text) + "'");
      // Stores the code from the entry found, not the text of the file, since code_enabled()
      // compares codes for equality. The position is kept along with it, so that a later message
      // can point to where the code was given.
      into.push_back({entry->code, at});
      return true;
    });
  }

  bool words(const toml::node& value, std::optional<WordOrder>& into) {
    const toml::value<std::string>* text = value.as_string();
    if (text == nullptr) return wrong_type(value, "\"little\" or \"big\"");
    const std::string_view order = text->get();
    // The comparison is exact, so "Little" is refused.
    if (order != "little" && order != "big") {
      return fail(position_of(value.source()),
                  "'" + std::string(order) + "' is no word order: give \"little\" or \"big\"");
    }
    into = order == "little" ? WordOrder::little : WordOrder::big;
    return true;
  }

  bool byte_count(const toml::node& value, std::optional<std::uint64_t>& into) {
    const toml::value<std::int64_t>* count = value.as_integer();
    if (count == nullptr) return wrong_type(value, "a number of bytes");
    // TOML integers are signed, so negative ones are refused before the cast, which would turn -1
    // into a huge count. 0 is accepted and counts as given.
    if (count->get() < 0) {
      return fail(position_of(value.source()),
                  std::to_string(count->get()) + " is no number of bytes: give 0 or more");
    }
    into = static_cast<std::uint64_t>(count->get());
    return true;
  }

  // Gives messages such as "'expect-bytes' takes a number of bytes, not a string". For a bad entry
  // in a list, the position and type are those of the entry and the key is that of the list.
  bool wrong_type(const toml::node& value, std::string_view wanted) {
    return fail(position_of(value.source()), "'" + std::string(key_) + "' takes " +
                                                 std::string(wanted) + ", not " + type_of(value));
  }

  // Returns false every time, so that a reader can report and stop in one statement. The key is
  // recorded with its section, as in "per-file.select".
  bool fail(Position where, std::string reason) {
    const std::string key =
        section_.empty() ? std::string(key_) : std::string(section_) + "." + std::string(key_);
    error_ = ConfigurationError{configuration_.file, where, key, std::move(reason)};
    return false;
  }

  const Configuration& configuration_;
  std::optional<ConfigurationError>& error_;
  std::string_view section_;
  std::string_view key_;
};

// The settings of the file's table `top` into `configuration`, or the
// first fault.
std::optional<ConfigurationError> read_document(const toml::table& top,
                                                Configuration& configuration) {
  std::optional<ConfigurationError> error;
  SettingsReader reader(configuration, error);
  // The top is read before any section, so its faults are reported first. No `files` list is
  // passed, since only sections have one.
  if (!reader.read(top, "", configuration.top, nullptr)) return error;
  const toml::node* sections = top.get("per-file");
  if (sections == nullptr) return std::nullopt;
  const toml::array* list = sections->as_array();
  // per-file as a key, or a list of other than sections ([per-file],
  // per-file = []).
  if (list == nullptr || !list->is_array_of_tables()) {
    return ConfigurationError{
        configuration.file, position_of(sections->source()), "per-file",
        std::string("'per-file' takes [[per-file]] sections, not ") + type_of(*sections)};
  }
  for (const toml::node& node : *list) {
    // as_table() cannot give null here, because is_array_of_tables() has checked every element.
    const toml::table& section = *node.as_table();
    // The reference holds only until the next emplace_back, which may move the sections, so it is
    // used within this round alone.
    PerFile& per_file = configuration.per_file.emplace_back();
    if (!reader.read(section, "per-file", per_file.settings, &per_file.files)) return error;
    // Tested after the keys are read, so a misspelled "files" is reported as an unknown key, at
    // its own position, before the section is said to lack one.
    if (!section.contains("files")) {
      return ConfigurationError{configuration.file, position_of(node.source()), "per-file",
                                "a [[per-file]] section needs 'files', the globs it is for"};
    }
  }
  return std::nullopt;
}

// Where the first character beyond ASCII stands outside a string and a
// comment, the one place TOML takes none (but a byte order mark at the
// start): toml++ 3.3 reaches a point it marks unreachable on some such
// characters, so they are refused before it reads the text. This follows
// strings and comments only as far as to pass over them, and leaves every
// other fault to the library. The column counts characters, as toml++'s.
std::optional<Position> beyond_ascii_outside_strings(std::string_view text) {
  // Most files are ASCII throughout: one look at each byte, and no more.
  unsigned char bits = 0;
  // The high bit ends up set if at least one byte is beyond ASCII, so a single test after the loop
  // is enough.
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  if ((bits & 0x80) == 0) return std::nullopt;
  // A byte order mark at the start is passed over, as its bytes would otherwise be reported as the
  // first character beyond ASCII.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::uint32_t line = 1;
  std::size_t line_start = 0;
  const auto column = [&](std::size_t end) {
    std::uint32_t characters = 1;
    for (std::size_t i = line_start; i < end; ++i) {
      // Bytes of the form 10xxxxxx continue a character and are not counted. After a quoted
      // two-byte character and a space, the next character is byte 6 of its line but column 5.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    return characters;
  };
  // Past a string that opens at `at` with `quote`, or to its line's end
  // when it is not closed there.
  const auto pass_string = [&](char quote) {
    const std::string_view three = quote == '"' ? "\"\"\"" : "'''";
    // An empty string "" is not taken for an opening of three quotes: one quote is passed here and
    // the next closes it.
    const bool many_lines = text.substr(at, 3) == three;
    at += many_lines ? 3 : 1;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\\' && quote == '"') {
        at += 2;
      } else if (c == quote && (!many_lines || text.substr(at, 3) == three)) {
        at += many_lines ? 3 : 1;
        // Up to two quotes more are the string's own, before the three.
        for (int more = 0; many_lines && more < 2 && at < text.size() && text[at] == quote;
             ++more) {
          ++at;
        }
        return;
      } else if (c == '\n' && !many_lines) {
        // The line end is not consumed, so that the main loop below meets it and counts the line.
        return;
      } else {
        if (c == '\n') {
          ++line;
          line_start = at + 1;
        }
        ++at;
      }
    }
  };
  while (at < text.size()) {
    const char c = text[at];
    // A comment runs up to its line end, which is left for the last branch to count. Quotes inside
    // it open no string.
    if (c == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (c == '"' || c == '\'') {
      pass_string(c);
    } else if ((static_cast<unsigned char>(c) & 0x80) != 0) {
      return Position{line, column(at)};
    } else {
      if (c == '\n') {
        ++line;
        line_start = at + 1;
      }
      ++at;
    }
  }
  return std::nullopt;
}

// Declared ahead because lists and tables may hold each other, so the two functions call one
// another to any depth.
toml::table toml_table_of(const SettingValue::Table& table);

toml::array toml_array_of(const SettingValue::List& list) {
  toml::array array;
  for (const SettingValue& item : list) {
    // The branch is chosen at compile time for each type that the value can hold: lists and tables
    // are converted in turn, and the rest go to toml++ as they are.
    std::visit(
        [&](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, SettingValue::List>) {
            array.push_back(toml_array_of(value));
          } else if constexpr (std::is_same_v<Value, SettingValue::Table>) {
            array.push_back(toml_table_of(value));
          } else {
            array.push_back(value);
          }
        },
        item.value);
  }
  return array;
}

toml::table toml_table_of(const SettingValue::Table& table) {
  toml::table made;
  for (const auto& [name, item] : table) {
    const std::string& key = name;  // a lambda takes no structured binding in clang 14
    std::visit(
        [&](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, SettingValue::List>) {
            // A nested list becomes one value under its key. If a name came twice,
            // insert_or_assign would keep the later value.
            made.insert_or_assign(key, toml_array_of(value));
          } else if constexpr (std::is_same_v<Value, SettingValue::Table>) {
            made.insert_or_assign(key, toml_table_of(value));
          } else {
            made.insert_or_assign(key, value);
          }
        },
        item.value);
  }
  return made;
}

}  // namespace

std::string ConfigurationError::message() const {
  std::string line = file + ":";
  if (at.line != 0) line += std::to_string(at.line) + ":" + std::to_string(at.column) + ":";
  return line + " " + reason;
}

// Expects `configuration` with its `file` set and nothing else read into it: sections are appended
// to those already there, and keys not in the text keep their values.
std::optional<ConfigurationError> parse_configuration(std::string_view text,
                                                      Configuration& configuration) {
  if (const std::optional<Position> at = beyond_ascii_outside_strings(text)) {
    return ConfigurationError{configuration.file, *at, "",
                              "a character beyond ASCII outside a string or a comment, where "
                              "TOML takes none"};
  }
  const toml::parse_result parsed = toml::parse(text);
  // Faults in the TOML itself carry no key, since they are found before any key is looked at.
  // table() may be called only once this test has passed.
  if (!parsed) {
    const toml::parse_error& fault = parsed.error();
    return ConfigurationError{configuration.file, position_of(fault.source()), "",
                              std::string(fault.description())};
  }
  return read_document(parsed.table(), configuration);
}

SettingValue::SettingValue() = default;

// The table made here is a temporary that lives until read_document() returns, which is as long as
// the reader's views into it are needed. Its nodes have no positions, so messages name the file
// alone.
std::optional<ConfigurationError> parse_settings(const SettingValue::Table& table,
                                                 Configuration& configuration) {
  return read_document(toml_table_of(table), configuration);
}

// Layers are applied in order, and a later one wins. If the first selects A and B, the second only
// ignores B and the third only selects B, then A is on after two layers, and after the third B is
// on and A is off.
bool code_enabled(std::span<const CodeLayer> layers, std::string_view code) {
  const auto names = [&](const std::vector<NamedCode>& codes) {
    return std::any_of(codes.begin(), codes.end(),
                       [&](const NamedCode& named) { return named.code == code; });
  };
  // Without a select in a layer, every code starts enabled and can only be taken out by an ignore.
  bool enabled = true;
  for (const CodeLayer& layer : layers) {
    // A select replaces the outcome of the earlier layers. The ignore is applied after it, so a
    // code that one layer both selects and ignores is off.
    if (layer.select) enabled = names(*layer.select);
    if (names(layer.ignore)) enabled = false;
  }
  return enabled;
}

namespace {

// An empty list matches nothing.
bool any_matches(const std::vector<Glob>& globs, std::string_view path) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const Glob& glob) { return glob.matches(path); });
}

// Lays the keys of `settings` over those of `table`.
void lay_over(TableSettings& table, const Settings& settings) {
  // Codes are not merged but added as a layer of their own, in the order of the calls, since
  // code_enabled() needs to know which select came after which ignore. A missing select stays
  // missing, so that it does not turn codes off.
  if (settings.select || settings.ignore) {
    table.codes.push_back({settings.select, settings.ignore.value_or(std::vector<NamedCode>{})});
  }
  if (settings.words) table.words = settings.words;
  // Tests whether a count was given, not its value, so an expect-bytes of 0 in a section replaces
  // a count from the top.
  if (settings.expect_bytes) table.expect_bytes = settings.expect_bytes;
  if (settings.unsafe_fixes) table.unsafe_fixes = settings.unsafe_fixes;
}

}  // namespace

TableSettings settings_for(const Configuration& configuration,
                           const std::optional<std::string>& path) {
  TableSettings table;
  lay_over(table, configuration.top);
  // Sections are chosen by matching a path, so without one only the top settings apply.
  if (!path) return table;
  // Every matching section is applied, in the order of the file. If two of them set "words", the
  // later one decides.
  for (const PerFile& section : configuration.per_file) {
    if (any_matches(section.files, *path)) lay_over(table, section.settings);
  }
  return table;
}

bool leaves_out(const Configuration& configuration, const std::optional<std::string>& path) {
  // Without a path there is nothing to match, so nothing is left out, even when include is given.
  if (!path) return false;
  const std::size_t slash = path->rfind('/');
  // Compares the whole last component, so a longer name that merely ends in file_name is not left
  // out. Only '/' is taken as a separator. This comes first, so include cannot bring such a file
  // back.
  if (std::string_view(*path).substr(slash == std::string::npos ? 0 : slash + 1) == file_name) {
    return true;
  }
  const Settings& top = configuration.top;
  // exclude is tested before include, so a path that matches both is left out.
  if (top.exclude && any_matches(*top.exclude, *path)) return true;
  // Without an include list, each path that gets this far is kept.
  return top.include && !any_matches(*top.include, *path);
}

}  // namespace hextab::config
