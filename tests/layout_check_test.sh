#!/usr/bin/env bash
# layout_check.sh on small trees of src/, each a few files that include one
# another: a tree that keeps the rooms passes, and each way of breaking them
# fails with the line that names it.
#
#   layout_check_test.sh LAYOUT_CHECK
set -u
check=${1:?usage: layout_check_test.sh LAYOUT_CHECK}
work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-layout.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that keeps every rule: each room uses those below it.
base=(
  "table/table_text.hpp:"
  "table/read/text_reader.hpp:table/table_text.hpp"
  "table/read/scanner/hex_scanner.hpp:table/table_text.hpp"
  "table/read/scanner/hex_scanner.cpp:table/read/scanner/hex_scanner.hpp"
  "table/threads/observer_beside.hpp:table/read/text_reader.hpp"
  "table/check/table_check.hpp:table/read/text_reader.hpp"
  "table/check/table_check.cpp:table/check/table_check.hpp table/check/line_keeper.hpp table/threads/observer_beside.hpp"
  "table/check/line_keeper.hpp:table/table_text.hpp"
  "table/fix/table_fix.hpp:table/check/table_check.hpp"
  "table/dump/table_dump.hpp:table/read/scanner/hex_scanner.hpp"
  "system/converter.hpp:table/read/text_reader.hpp"
  "programs/report/check_report.hpp:table/fix/table_fix.hpp system/converter.hpp"
  "programs/config/configuration.hpp:table/fix/table_fix.hpp system/converter.hpp"
  "programs/hextab_check.cpp:programs/report/check_report.hpp table/dump/table_dump.hpp programs/config/configuration.hpp"
)

# make_tree FOLDER ENTRY...: each entry "FILE:INCLUDED INCLUDED...", an
# INCLUDED in <> a system header.
make_tree() {
  local folder=$1 entry file included
  shift
  rm -rf "$folder"
  for entry in "$@"; do
    file=${entry%%:*}
    mkdir -p "$folder/$(dirname "$file")"
    : >"$folder/$file"
    for included in ${entry#*:}; do
      case $included in
        '<'*) printf '#include %s\n' "$included" ;;
        *) printf '#include "%s"\n' "$included" ;;
      esac >>"$folder/$file"
    done
  done
}

# expect NAME WANT_STATUS WANT_LINE ENTRY...: the base tree with the entries
# added (an entry of a file already there replaces its includes).
expect() {
  local name=$1 want_status=$2 want_line=$3 entries=("${base[@]}") entry i
  shift 3
  for entry in "$@"; do
    for i in "${!entries[@]}"; do
      [ "${entries[i]%%:*}" = "${entry%%:*}" ] && unset 'entries[i]'
    done
    entries+=("$entry")
  done
  make_tree "$work/src" "${entries[@]}"
  local output status
  output=$(bash "$check" "$work/src" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ] || [[ $output != *"$want_line"* ]]; then
    printf 'FAIL %s: status %s (want %s), output:\n%s\n(want a line with: %s)\n' \
      "$name" "$status" "$want_status" "$output" "$want_line"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "rooms kept" 0 "ok: "
expect "a room includes a higher one" 1 \
  "read includes check, a room that is not below it: table/read/text_reader.hpp:2: table/check/table_check.hpp" \
  "table/read/text_reader.hpp:table/table_text.hpp table/check/table_check.hpp"
expect "the top includes a room" 1 "table includes read" \
  "table/table_text.hpp:table/read/text_reader.hpp"
expect "the configuration takes nothing of the programs' other rooms" 1 \
  "programs/config includes programs/report, a room that is not below it: programs/config/configuration.hpp:3: programs/report/check_report.hpp" \
  "programs/config/configuration.hpp:table/fix/table_fix.hpp system/converter.hpp programs/report/check_report.hpp"
expect "the reports take nothing of hextab-check's modes" 1 \
  "programs/report includes programs/check, a room that is not below it: programs/report/check_report.hpp:3: programs/check/fix_mode.hpp" \
  "programs/report/check_report.hpp:table/fix/table_fix.hpp system/converter.hpp programs/check/fix_mode.hpp" \
  "programs/check/fix_mode.hpp:programs/report/check_report.hpp"
expect "the language server and the reports know nothing of each other" 1 \
  "programs/lsp includes programs/report" \
  "programs/lsp/server.hpp:programs/report/check_report.hpp"
expect "a folder of the programs with no place in the order" 1 \
  "a room with no place in the order: programs/editor" \
  "programs/editor/server.hpp:table/table_text.hpp"
expect "fix and dump know nothing of each other" 1 "fix includes dump" \
  "table/fix/table_fix.cpp:table/fix/table_fix.hpp table/dump/table_dump.hpp"
expect "the rule includes a program" 1 "check includes programs" \
  "table/check/line_keeper.cpp:table/check/line_keeper.hpp programs/report/check_report.hpp"
expect "system includes a program" 1 "system includes programs" \
  "system/converter.cpp:system/converter.hpp programs/report/check_report.hpp"
expect "a folder with no place in the order" 1 "a room with no place in the order: scan" \
  "table/scan/chunk_rule.hpp:table/table_text.hpp"
expect "two units include each other" 1 \
  "round a circle: table/check/line_keeper -> table/check/table_check -> table/check/line_keeper" \
  "table/check/line_keeper.hpp:table/check/table_check.hpp"
expect "three units round a circle" 1 \
  "round a circle: table/read/scanner/a -> table/read/scanner/b -> table/read/scanner/c -> table/read/scanner/a" \
  "table/read/scanner/a.hpp:" "table/read/scanner/a.cpp:table/read/scanner/b.hpp" \
  "table/read/scanner/b.hpp:table/read/scanner/c.hpp" "table/read/scanner/c.hpp:table/read/scanner/a.hpp"
expect "a source's includes are its unit's" 1 \
  "round a circle: table/check/line_keeper -> table/check/table_check -> table/check/line_keeper" \
  "table/check/line_keeper.cpp:table/check/line_keeper.hpp table/check/table_check.hpp"
expect "the rule includes an operating-system header" 1 "table includes an operating-system header" \
  "table/read/text_reader.cpp:table/read/text_reader.hpp <unistd.h>"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "ok: layout_check.sh passes the rooms kept and names each way of breaking them"
