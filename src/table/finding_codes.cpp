/*
 * Holds the fixed table of finding codes that both functions read, one handing out the whole and
 * the other looking up a single entry. What they return points into static storage, so it stays
 * valid while the program runs and the caller frees nothing.
 */
#include "table/finding_codes.hpp"

#include <array>

namespace hextab {
namespace {

// The size is deduced from the entries, so adding one needs no count changed. Each code must be
// spelled exactly as the checker gives it, such as cut-at-99 from WordClassifier::code, or its
// lookup finds nothing. A code should stand here once, since a lookup stops at the first match.
constexpr std::array codes{
    FindingCode{"lower-case", Severity::warning, "A letter a-f: lower case is not a digit."},
    FindingCode{"tab", Severity::warning, "A tab, which is not a separator."},
    FindingCode{"comma", Severity::warning, "A comma, which is not a separator."},
    FindingCode{"non-ascii", Severity::warning, "A byte above 0x7F, which is not a separator."},
    FindingCode{"other-byte", Severity::warning,
                "A byte that is neither a hex digit nor a separator."},
    FindingCode{"digit-run", Severity::warning,
                "A run of 3 or more digits, of which at most the last two give a byte."},
    FindingCode{"single-digit", Severity::warning, "One digit alone, which is not a pair."},
    FindingCode{"bare-0x", Severity::warning, "0x or 0X with no pair after it."},
    FindingCode{"double-0x", Severity::warning, "0x written twice: only the first is a prefix."},
    FindingCode{"cut-at-99", Severity::warning,
                "A word cut by the end of a 99-character line read."},
    FindingCode{"nul", Severity::warning, "A NUL in the word drops the rest of its line read."},
    FindingCode{"after-nul", Severity::warning,
                "A NUL before the word, on its line, dropped the rest of the line read."},
    FindingCode{"comment-line", Severity::warning, "A comment line (#, ;, //) gives bytes."},
    FindingCode{"address-line", Severity::warning, "An address line (@) gives bytes."},
    FindingCode{"after-ctrl-z", Severity::warning,
                "More than spaces and line ends follow the Ctrl-Z that ends the table."},
    FindingCode{"too-long", Severity::warning,
                "The table needs more than 2,000,000 line reads, and hextab refuses it."},
    FindingCode{"utf-16", Severity::warning, "The table is UTF-16 text."},
    FindingCode{"binary", Severity::warning,
                "The table's start looks binary, not text: are TABLE and OUT swapped?"},
    // Not the checker's own: the caller that knows the count it expects
    // gives it.
    FindingCode{"expect-bytes", Severity::warning,
                "The table gives another number of bytes than expected."},
    FindingCode{"no-final-line-feed", Severity::note, "The end of the table closes its last pair."},
    FindingCode{"long-line", Severity::note, "A line longer than 98 characters."},
    FindingCode{"utf-8-bom", Severity::note, "The table begins with a UTF-8 byte order mark."},
};

}  // namespace

std::span<const FindingCode> finding_codes() {
  return codes;
}

// Goes through the table from the front and matches the whole code, case included: tab finds the
// second entry, while Tab and ta find none.
const FindingCode* finding_code_named(std::string_view code) {
  for (const FindingCode& entry : codes) {
    // The string_view on the left makes this compare characters; two plain char pointers would
    // compare addresses.
    if (code == entry.code) return &entry;
  }
  // An unknown or empty code ends here, so a caller must test the pointer before using it.
  return nullptr;
}

}  // namespace hextab
