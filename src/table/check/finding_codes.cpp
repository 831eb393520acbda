/*
 * Holds the fixed catalogue that explains finding codes, and looks entries up in it. One constant
 * array carries the texts; one function hands out a view of the whole, and the other searches the
 * same array for one spelling and hands out a pointer into it. Both results therefore refer to the
 * same objects, nothing is copied or allocated, and neither call has to come before the other. The
 * array is constant, so several threads can read it at once without a lock.
 */
#include "table/check/finding_codes.hpp"

#include <array>

namespace hextab {
namespace {

// Each entry fills its fields by position: code, severity, summary, name, description, help. Five
// of the six are C strings, so two texts swapped still compile, and a comma lost between two of
// them joins them, moves the later texts up a field and leaves help null. A text split over
// several literals is joined as it stands, so the space at a break has to be inside the quotes.
// The array's size is deduced: a new entry needs no count changed. Limits such as 98, 99 and
// 2,000,000 are plain text here and do not follow a change in the code.
constexpr std::array codes{
    FindingCode{
        "lower-case", Severity::warning, "A letter a-f: lower case is not a digit.",
        "LowerCaseDigit",
        "hextab reads only 0-9 and A-F as hex digits: a word with a letter a-f gives no byte, "
        "or only the byte of its last two digits, and the table gives fewer bytes than it spells.",
        "Write the letters A-F in upper case."},
    FindingCode{"tab", Severity::warning, "A tab, which is not a separator.", "TabInWord",
                "hextab parts words at spaces and line ends only: a tab joins the pairs on either "
                "side into one word, which gives at most the byte of its last two digits.",
                "Put a space where the tab is."},
    FindingCode{"comma", Severity::warning, "A comma, which is not a separator.", "CommaInWord",
                "hextab parts words at spaces and line ends only: a comma joins the pairs on "
                "either side into one word, which gives at most the byte of its last two digits.",
                "Part the pairs with spaces, not commas."},
    FindingCode{"non-ascii", Severity::warning, "A byte above 0x7F, which is not a separator.",
                "NonAsciiByte",
                "A byte above 0x7F (a no-break space, a letter of another alphabet) is neither a "
                "hex digit nor a separator for hextab: its word gives no byte, or only the byte "
                "of its last two digits.",
                "Remove the byte, or write an ASCII space where it parts two pairs."},
    FindingCode{"other-byte", Severity::warning,
                "A byte that is neither a hex digit nor a separator.", "OtherByte",
                "A byte other than a hex digit, a space or a line end (a colon, a letter past F, "
                "a control byte) makes its word give no byte, or only the byte of its last two "
                "digits.",
                "Remove the byte, or write a space where it parts two pairs."},
    FindingCode{"digit-run", Severity::warning,
                "A run of 3 or more digits, of which at most the last two give a byte.", "DigitRun",
                "hextab reads a word of one pair: in a run of 3 or more digits a third digit "
                "drops the pair before it, so that the run gives no byte, or only the byte of its "
                "last two digits.",
                "Part the run into pairs with spaces. A run of 4 or 8 digits may be a 16-bit or "
                "32-bit word, whose byte order the text does not say: --words=little or "
                "--words=big splits it."},
    FindingCode{"single-digit", Severity::warning, "One digit alone, which is not a pair.",
                "SingleDigit", "A word of one hex digit gives no byte: hextab reads pairs only.",
                "Write the byte as a pair of digits (0F, not F)."},
    FindingCode{"bare-0x", Severity::warning, "0x or 0X with no pair after it.", "BareHexPrefix",
                "A prefix 0x or 0X with no pair after it gives no byte.",
                "Write the pair after the prefix, or remove the prefix."},
    FindingCode{"double-0x", Severity::warning, "0x written twice: only the first is a prefix.",
                "DoubleHexPrefix",
                "hextab takes only the first 0x of a word as a prefix: 0x0xAB gives only AB, and "
                "a word with 0x written twice before other digits gives no byte.",
                "Write the prefix once."},
    FindingCode{"cut-at-99", Severity::warning,
                "A word cut by the end of a 99-character line read.", "CutAt99",
                "hextab reads a line in pieces of 99 characters, and a word cut by the end of a "
                "piece gives no byte, or other bytes than it spells.",
                "Wrap the line so that no line is longer than 98 characters."},
    FindingCode{"nul", Severity::warning, "A NUL in the word drops the rest of its line read.",
                "NulInWord",
                "hextab reads a line as a C string: a NUL ends what it reads of the line, and the "
                "word that holds it and the rest of that read give no byte.",
                "Remove the NUL."},
    FindingCode{"after-nul", Severity::warning,
                "A NUL before the word, on its line, dropped the rest of the line read.",
                "AfterNul",
                "hextab reads a line as a C string: a NUL earlier on the line ended what it read, "
                "and this word gives no byte.",
                "Remove the NUL before the word."},
    FindingCode{"comment-line", Severity::warning, "A comment line (#, ;, //) gives bytes.",
                "CommentLineGivesBytes",
                "hextab has no comments: a line that begins with #, ; or // gives the bytes of "
                "the pairs in it, as # 0x13 = Revision 1.3 gives 13.",
                "Keep comments out of the table, or write them so that none of their words gives "
                "a byte."},
    FindingCode{"address-line", Severity::warning, "An address line (@): hextab has no addresses.",
                "AddressLineGivesBytes",
                "hextab has no addresses: a line that begins with @ gives the bytes of the pairs "
                "in it, as @80000000 gives 00, or none, as @1000 gives none, and every byte goes "
                "where the one before it ends.",
                "Remove an address line that is where the bytes before it end; at any other, "
                "split the table, or pad the bytes before it to its address."},
    FindingCode{"trailing-comment", Severity::warning,
                "A comment (#, ;, //) after the words of a data line.", "TrailingComment",
                "hextab has no comments: the words of a comment after a line's pairs are read "
                "as any words are, and give the bytes of the pairs among them, as 0A // 1B "
                "gives 0A 1B.",
                "Keep comments out of the table, on lines of their own whose words give no "
                "byte."},
    FindingCode{"after-ctrl-z", Severity::warning,
                "More than spaces and line ends follow the Ctrl-Z that ends the table.",
                "TextAfterCtrlZ",
                "The first Ctrl-Z (0x1A) ends the table for hextab: nothing after it gives a byte.",
                "Remove the Ctrl-Z, or the text after it."},
    FindingCode{"too-long", Severity::warning,
                "The table needs more than 2,000,000 line reads, and hextab refuses it.",
                "TableTooLong",
                "hextab refuses a table that needs more than 2,000,000 line reads of 99 "
                "characters, and gives no byte for it.",
                "Split the table into smaller ones."},
    FindingCode{"utf-16", Severity::warning, "The table is UTF-16 text.", "Utf16Text",
                "hextab reads bytes, and in UTF-16 text the NUL beside each character drops the "
                "rest of each line read: the table gives next to nothing. PowerShell 5.1's > "
                "writes such files.",
                "Save the table as UTF-8 or ASCII (in PowerShell, Out-File -Encoding ascii)."},
    FindingCode{"binary", Severity::warning,
                "The table's start looks binary, not text: are TABLE and OUT swapped?",
                "BinaryStart",
                "The start of the file holds so many NULs and other control bytes that it is "
                "most likely a file of bytes named where the table goes, as in hextab-check -o "
                "image.hex image.bin.",
                "Name the table first and the file of bytes after it."},
    FindingCode{"no-table", Severity::warning,
                "The file is no table: a line of C code, or most lines not table text.", "NoTable",
                "Among the lines of the first 64 KiB of its text, one is C code (a preprocessor "
                "line, a brace, a /* */ comment, an assignment, a statement's ';'), or more are "
                "prose than are table text: the file is most likely a source or a note, whose "
                "words are not checked one by one and which --fix leaves as it is.",
                "Check the table itself, or, if this is one, write its code or prose lines as "
                "comment lines (#, ;, //)."},
    // Not the checker's own: the caller that knows the count it expects
    // gives it.
    FindingCode{"expect-bytes", Severity::warning,
                "The table gives another number of bytes than expected.", "ByteCount",
                "The table gives another number of bytes than --expect-bytes says it should.",
                "Compare the table with what it should hold: its other findings often say where "
                "bytes are lost."},
    FindingCode{"no-final-line-feed", Severity::note, "The end of the table closes its last pair.",
                "NoFinalLineFeed",
                "The last line has no line feed: hextab still gives its last byte, but tools that "
                "need a line end after every pair drop it.",
                "End the last line with a line feed."},
    FindingCode{"long-line", Severity::note, "A line longer than 98 characters.", "LongLine",
                "hextab reads a line in pieces of 99 characters, and a pair cut by the end of a "
                "piece is dropped (a word so cut is also a warning).",
                "Keep each line to 98 characters or fewer."},
    FindingCode{"utf-8-bom", Severity::note, "The table begins with a UTF-8 byte order mark.",
                "Utf8ByteOrderMark",
                "The table begins with the UTF-8 byte order mark EF BB BF, as some editors write "
                "it: hextab gives the same bytes as without it.",
                "Nothing to mend; saved without the byte order mark, the table has no note."},
};

}  // namespace

// The view keeps the array's order, 21 warnings and then three notes. An entry's severity is a
// second record of what severity_of in finding.cpp answers for a kind: a kind moved between
// warning and note has to be changed in both places, or a listing and a finding disagree. Codes
// and kind names are spelled differently, "utf-16" here and "utf_16" from name_of, so one does not
// serve to look up the other.
std::span<const FindingCode> finding_codes() {
  // The array converts to a pointer and a length, 24 entries. It has static storage, so a caller
  // may keep the view, and the strings its entries point at, until the program ends.
  return codes;
}

// Matches the whole code, case and hyphens included: "Tab", "lower" and "utf_16" all give nullptr,
// so a caller has to test the result before using it. The pointer leads into the static array and
// is not the caller's to free. The view need not end in a NUL, as its own length bounds the
// comparison. An empty one has to be turned away before the loop, which reads its first character:
// code[0] on a view of length 0 is undefined.
const FindingCode* finding_code_named(std::string_view code) {
  // The first letters first: hextab-check names codes at each start (those
  // -o keeps, those of its configuration), and most entries differ there.
  if (code.empty()) return nullptr;
  // A linear search that ends at the first match: of two entries with the same code the second
  // would never be found, so codes have to stay unique. The entry is taken by reference because
  // its address is returned; a copy would be gone by then.
  for (const FindingCode& entry : codes) {
    // The character test is only a filter, and the full comparison behind it decides. For
    // "no-table" it lets through "non-ascii", "nul" and then "no-table" itself; the first two fail
    // the full comparison and the third is returned, with 17 other entries passed on one character
    // each. The comparison measures entry.code up to its NUL, so an entry's code must not be null.
    if (entry.code[0] == code[0] && code == entry.code) return &entry;
  }
  // Reached also after a shared first letter: "lower" gets as far as the full comparison with
  // "lower-case" and "long-line" and equals neither.
  return nullptr;
}

}  // namespace hextab
