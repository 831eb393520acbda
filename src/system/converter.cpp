#include "system/converter.hpp"

#include <cerrno>
#include <new>
#include <optional>

#include "system/file_source.hpp"
#include "system/platform.hpp"
#include "table/read/converter_stream.hpp"

namespace hextab {
namespace {

bool equal_ignoring_ascii_case(const char* first, const char* second) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *first != '\0' && *second != '\0'; ++first, ++second) {
    if (fold(static_cast<unsigned char>(*first)) != fold(static_cast<unsigned char>(*second))) {
      return false;
    }
  }
  return *first == *second;
}

}  // namespace

bool names_match(const char* first, const char* second) {
  return equal_ignoring_ascii_case(first, second) &&
         platform::case_variants_are_one_file(first, second);
}

RunResult convert_table(const char* table_name, const char* output_name) {
  const char* const written_name = names_match(table_name, output_name) ? table_name : output_name;

  platform::File table;
  if (const int error = platform::open_for_reading(table_name, table)) {
    return {Outcome::failed, {table_name, error}};
  }
  FileSource source(table);
  // Memory runs short like any other resource: the run fails with its reason,
  // and the output's destructor removes what it had begun.
  std::optional<TextReader> reader;
  try {
    reader.emplace(source);
  } catch (const std::bad_alloc&) {
    return {Outcome::failed, {table_name, ENOMEM}};
  }
  try {
    // Created only now, so a table that cannot be opened leaves no trace.
    OutputFile output(written_name);
    const StreamResult read = convert_stream(*reader, output);
    if (read.too_long) return {Outcome::too_long, {}, output.descriptor() == 1};
    if (read.read_error != 0) return {Outcome::failed, {table_name, read.read_error}};

    // Closed before the output is committed: the two may be one file.
    table.close();
    if (Failure failure = output.commit()) return {Outcome::failed, failure};
  } catch (const std::bad_alloc&) {
    return {Outcome::failed, {written_name, ENOMEM}};
  }
  return {};
}

}  // namespace hextab
