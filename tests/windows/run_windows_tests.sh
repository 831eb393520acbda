#!/usr/bin/env bash
# What only the Windows program does, checked under Wine: the C runtime's
# exit status and text-mode messages, messages at a console, devices and
# read-only files as outputs, names in code page 936 and beyond any code
# page, letter case, and Ctrl-C. Each case runs in a fresh temporary folder.
#
#   run_windows_tests.sh WINE HEXTAB_EXE
#
# The command-line tests in tests/cli cover the conversion itself on every
# platform; these add the cases that mean something only here.
#
# The case runner and the checks are tests/cli/harness.sh's, shared with the
# command-line tests. Needs: bash, coreutils, xxd, mkfifo, python3.
set -u
# shellcheck source=../cli/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cli/harness.sh" || exit 2

if [ $# -ne 2 ]; then
  echo "usage: $0 WINE HEXTAB_EXE" >&2
  exit 2
fi
WINE=$1
EXE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
HEXTAB=("$WINE" "$EXE")
# The C runtime's text stream turns each message's LF into CR LF.
NL=$'\r\n'
harness_begin windows

NO_FILE_NAMED=C3BBD3D0D6B8B6A8CEC4BCFEA3A1
GBK_LOCALE=$(locale -a 2>/dev/null | grep -ix 'zh_CN\.gbk' | head -n 1)
UTF8_LOCALE=$(locale -a 2>/dev/null | grep -ix 'C\.utf-\?8' | head -n 1)
# Characters beyond code page 1252, as UTF-8 bytes (a \u escape would depend
# on this shell's locale): U+03A9, U+8868, U+7121, and U+1F600, which UTF-16
# holds as a surrogate pair.
OMEGA=$'\xce\xa9' BIAO=$'\xe8\xa1\xa8' WU=$'\xe7\x84\xa1' GRIN=$'\xf0\x9f\x98\x80'

# use_locale KIND : CASE_LOCALE, the locale that Wine runs a case in (gbk:
# code page 936; utf8: code page 1252, names in UTF-8 on disk; else the
# caller's); skips the case when it is missing.
use_locale() {
  case $1 in
    gbk)
      [ -n "$GBK_LOCALE" ] || skip "no zh_CN.GBK locale (localedef -i zh_CN -f GBK zh_CN.GBK)"
      CASE_LOCALE=$GBK_LOCALE
      ;;
    utf8)
      [ -n "$UTF8_LOCALE" ] || skip "no C.UTF-8 locale"
      CASE_LOCALE=$UTF8_LOCALE
      ;;
    *) CASE_LOCALE=${LC_ALL:-C} ;;
  esac
}

# convert_into_folder FOLDER TABLE OUTPUT PAIRS : makes FOLDER and the table
# TABLE of those pairs, converts it (in CASE_LOCALE) into FOLDER\OUTPUT, named
# with a backslash, and checks the bytes and that FOLDER holds only OUTPUT.
convert_into_folder() {
  local folder=$1 table=$2 output=$3 pairs=$4
  mkdir "$folder"
  printf '%s\n' "$pairs" >"$table"
  LC_ALL=$CASE_LOCALE run_tool "$table" "$folder\\$output"
  expect_success
  expect_bytes "$folder/$output" "$pairs"
  expect_listing_in "$folder" "$output"
}

# ------------------------------------------------------------------ cases --

# The message goes through the C runtime's text stream: its LF becomes CR LF.
t_message_bytes() {
  run_tool
  expect_status 255
  expect_bytes "$CAP/stdout" "${NO_FILE_NAMED}0D0A"
  expect_stderr_empty
}

# At a console the message is text, shown in the console's characters. The
# usage line follows it. Each locale with the bytes it shows the message as
# (hex).
console_cases=(
  "C.UTF-8|E6B2A1E69C89E68C87E5AE9AE69687E4BBB6EFBC81"
  "zh_CN.gbk|$NO_FILE_NAMED"
)

t_console_message() {
  local locale=$1 message=$2
  locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}" || skip "no $locale locale"
  LC_ALL=$locale at_console "$WINE" "$EXE"
  expect_status 255
  hex_to_file "${message}0A" "$CAP/expected"
  printf 'usage: hextab TABLE OUTPUT (manual: hextab.txt, beside the bin folder)\n' >>"$CAP/expected"
  same_bytes "$CAP/shown" "$CAP/expected" "the console"
}

# A diagnostic at a console names the file in the console's characters too,
# whatever the code page: here one that code page 1252 lacks. (Wine's
# console shows a character beyond U+FFFF as two U+FFFD.)
t_console_diagnostic() {
  use_locale utf8
  LC_ALL=$CASE_LOCALE at_console "$WINE" "$EXE" "$WU$BIAO.txt" out.bin
  expect_status 255
  printf 'hextab: %s: No such file or directory\n' "$WU$BIAO.txt" >"$CAP/expected"
  same_bytes "$CAP/shown" "$CAP/expected" "the console"
  expect_listing
}

# However long the name, the console shows it whole: here 300 characters
# beyond code page 1252, a line of more than 330 UTF-16 units, in a folder
# and a file name each short enough for Windows.
t_console_long_name() {
  use_locale utf8
  local folder file
  folder=$(printf "$BIAO%.0s" $(seq 150))
  file=$(printf "$WU%.0s" $(seq 150)).txt
  LC_ALL=$CASE_LOCALE at_console "$WINE" "$EXE" "$folder/$file" out.bin
  expect_status 255
  printf 'hextab: %s: No such file or directory\n' "$folder/$file" >"$CAP/expected"
  # The console wraps its lines at its width, erasing the rest of each
  # (ESC [K); the text is what counts.
  sed -e 's/\x1b\[K//g' "$CAP/shown" | tr -d '\n' >"$CAP/unwrapped"
  tr -d '\n' <"$CAP/expected" >"$CAP/expected-unwrapped"
  same_bytes "$CAP/unwrapped" "$CAP/expected-unwrapped" "the console"
  expect_listing
}

# What cmd.exe sees: the status is -1, not 255.
t_errorlevel() {
  local exe
  exe=$(winepath -w "$EXE" 2>/dev/null) || skip "winepath cannot name $EXE"
  # cmd /c strips the outer quotes of its command in its own way: no quotes.
  [[ $exe != *[\ \"\&\^%]* ]] || skip "the program's path '$exe' needs quoting in cmd"
  "$WINE" cmd /c "$exe & echo %ERRORLEVEL%" >"$CAP/cmd" 2>/dev/null </dev/null
  local last
  last=$(tr -d '\r' <"$CAP/cmd" | tail -n 1)
  [ "$last" = -1 ] || fail "cmd printed [$(tr -d '\r' <"$CAP/cmd" | tr '\n' '|')], last line should be -1"
}

# Bytes that text mode would change (LF, CR, Ctrl-Z) are written as they are.
t_raw_output() {
  printf '0A 0D 1A 0A\r\n0D 1A 0A 0D\n' >t.txt
  run_tool t.txt out.bin
  expect_success
  expect_bytes out.bin 0A0D1A0A0D1A0A0D
  expect_listing t.txt out.bin
}

# Devices are written directly: nothing is created beside them.
t_device_output() {
  printf 'AB CD\n' >t.txt
  local device
  for device in NUL nul 'NUL.txt' '\\.\NUL'; do
    run_tool t.txt "$device"
    expect_success
  done
  expect_listing t.txt
}

t_folder_output() {
  printf 'AB\n' >t.txt
  mkdir d
  run_tool t.txt d
  expect_failure "hextab: d: Is a directory"
  expect_listing_in d
  run_tool d out.bin
  expect_failure "hextab: d: Is a directory"
  expect_listing t.txt d
}

# Wine shows a file without write permission as read-only.
t_read_only_output() {
  printf 'AB\n' >t.txt
  printf 'old' >ro.bin
  chmod 0444 ro.bin
  run_tool t.txt ro.bin
  expect_failure "hextab: ro.bin: Permission denied"
  expect_bytes ro.bin 6F6C64
  expect_listing t.txt ro.bin
}

# The C runtime expands no wildcards: '*.txt' is a name, and not a valid one.
t_no_wildcards() {
  printf 'AB\n' >t.txt
  run_tool '*.txt' out.bin
  expect_status 255
  grep -q '^hextab: \*\.txt: ' "$CAP/stderr" || fail "stderr: $(head -c 300 "$CAP/stderr")"
  expect_listing t.txt
}

# Names equal but for case are one file. Wine keeps the name's spelling on
# disk whichever spelling the command uses.
t_case_variants() {
  printf '12 34\n' >table.txt
  run_tool Table.TXT TABLE.txt
  expect_success
  expect_listing table.txt
  expect_bytes table.txt 1234
}

# Names equal once A-Z are folded that are two files (a folder of Wine's on
# a Linux file system holds both; in code page 936, 81 41 and 81 61 are two
# characters whose trail bytes read as letters): the output is the second
# name, and the table stays as it was.
t_two_files_alike() {
  local table=$1 output=$2
  use_locale "${3:-}"
  printf '12 34\n' >"$table"
  printf 'old' >"$output"
  LC_ALL=$CASE_LOCALE run_tool "$table" "$output"
  expect_success
  expect_bytes "$output" 1234
  expect_bytes "$table" "31 32 20 33 34 0A"
  expect_listing "$table" "$output"
}

# Two spellings of one path that are not equal even ignoring case: the
# table is read whole before the output replaces it.
t_same_file_other_spelling() {
  printf '56 78\n9A\n' >t.txt
  run_tool t.txt '.\t.txt'
  expect_success
  expect_listing t.txt
  expect_bytes t.txt 56789A
}

# Code page 936: names are GBK bytes on disk and in diagnostics, and a trail
# byte may be 0x5C, the backslash (81 5C is one character). The folder's
# name ends in such a character, the output's name holds one, and the output
# is named through the folder with a backslash.
t_gbk_names() {
  local folder table output
  use_locale gbk
  folder=$(printf '\xd6\xb8\x81\x5c')            # two characters, the last 81 5C
  table=$(printf '\xca\xfd\xbe\xdd.txt')
  output=$(printf '\xca\xfd\xbe\xdd\x81\x5c.bin')
  convert_into_folder "$folder" "$table" "$output" "C3 BB 5C"
  LC_ALL=$CASE_LOCALE run_tool "$table" "$output"
  expect_success
  expect_bytes "$output" C3BB5C
  expect_listing "$folder" "$table" "$output"
  # A diagnostic names the file with the same bytes.
  LC_ALL=$CASE_LOCALE run_tool "$(printf '\xc3\xbb.txt')" out.bin
  expect_failure "$(printf 'hextab: \xc3\xbb.txt: No such file or directory')"
}

# Names that no ANSI code page holds (Chinese with code page 1252, a
# character beyond U+FFFF): read, created in a folder so named, compared
# for the same-name rule, and named in a diagnostic in UTF-8.
t_unicode_names() {
  use_locale utf8
  local folder=$OMEGA$BIAO table=${BIAO}Ab.hex output=$GRIN.bin
  convert_into_folder "$folder" "$table" "$output" "E8 A1 A8"
  # Equal once A-Z are folded, and one file: written under the first name.
  LC_ALL=$CASE_LOCALE run_tool "$table" "${BIAO}aB.HEX"
  expect_success
  expect_bytes "$table" E8A1A8
  expect_listing "$folder" "$table"
  LC_ALL=$CASE_LOCALE run_tool "$WU.txt" out.bin
  expect_failure "hextab: $WU.txt: No such file or directory"
}

# Wine turns SIGINT into Ctrl-C for the program. It comes while the tool
# blocks reading a FIFO (a Unix one, as Wine opens it) that this shell keeps
# open: the temporary file is there, in the output's folder, and must go.
# With a GBK output name whose last character ends in 0x5C, the temporary
# file is still named .hextab-* (the name is cut at its real separator).
t_ctrl_c() {
  local output=$1
  use_locale "${2:-}"
  mkfifo in.fifo
  mkdir sub
  printf 'old' >"sub/$output"
  LC_ALL=$CASE_LOCALE "$WINE" "$EXE" in.fifo "sub\\$output" \
    >"$CAP/stdout" 2>"$CAP/stderr" &
  local tool=$!
  exec 3>in.fifo
  printf 'AB CD\n' >&3
  temp_in_sub() { [ -n "$(find sub -name '.hextab-*')" ]; }
  if ! wait_for 400 temp_in_sub; then
    kill -KILL $tool 2>/dev/null
    fail "no .hextab-* file appeared in sub while the tool was reading: [$(ls -A sub)]"
  fi
  kill -INT $tool
  wait $tool
  STATUS=$?
  exec 3>&-
  # STATUS_CONTROL_C_EXIT, 0xC000013A; a Unix parent sees its low byte.
  expect_status $((0x3A))
  expect_bytes "sub/$output" 6F6C64
  expect_listing_in sub "$output"
}

# Ctrl-C when no temporary file exists (a device as the output) still ends
# the run as interrupted, not as a success. The shell's open of the FIFO
# returns once the tool has opened it, past its start-up.
t_ctrl_c_device() {
  mkfifo in.fifo
  "$WINE" "$EXE" in.fifo NUL >"$CAP/stdout" 2>"$CAP/stderr" &
  local tool=$!
  exec 3>in.fifo
  kill -INT $tool
  wait $tool
  STATUS=$?
  exec 3>&-
  expect_status $((0x3A))
  expect_listing in.fifo
}

run_case message-bytes-and-cr-lf t_message_bytes
run_case errorlevel-minus-one t_errorlevel
for row in "${console_cases[@]}"; do
  IFS='|' read -r locale message <<<"$row"
  run_case "message-at-a-console $locale" t_console_message "$locale" "$message"
done
run_case diagnostic-at-a-console t_console_diagnostic
run_case long-name-at-a-console t_console_long_name
run_case output-bytes-untranslated t_raw_output
run_case device-outputs t_device_output
run_case folder-as-output-or-input t_folder_output
run_case read-only-output-refused t_read_only_output
run_case no-wildcard-expansion t_no_wildcards
run_case case-variants-one-file t_case_variants
run_case case-variants-two-files t_two_files_alike Table.TXT table.txt
run_case gbk-trail-byte-case-two-files t_two_files_alike $'\x81\x41.txt' $'\x81\x61.txt' gbk
run_case same-file-other-spelling t_same_file_other_spelling
run_case gbk-names-code-page-936 t_gbk_names
run_case names-beyond-code-page t_unicode_names
run_case ctrl-c-removes-temporary-file t_ctrl_c out.bin
run_case ctrl-c-gbk-output-name t_ctrl_c "$(printf '\xca\xfd\xbe\xdd\x81\x5c.bin')" gbk
run_case ctrl-c-unicode-output-name t_ctrl_c "$BIAO$GRIN.bin" utf8
run_case ctrl-c-device-output t_ctrl_c_device

harness_end
