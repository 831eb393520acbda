#!/usr/bin/env bash
# End-to-end tests of hextab-check: the real binary on real files, each case
# in a fresh temporary folder, its output lines and exit status compared.
#
#   run_check_tests.sh CHECK_COMMAND HEXTAB_COMMAND PLATFORM [GROUP]
#
# CHECK_COMMAND and HEXTAB_COMMAND are how to run the two programs, split
# into words (for Windows an emulator and a path). PLATFORM is posix or
# windows: cases that need what only POSIX systems have (permission bits,
# /dev/full, bytes of any value in file names) are skipped on windows, where
# output lines end in CR LF. GROUP is one of: args output status corpus (all
# when left out).
#
# The real tables of the corpus group come from $HEXTAB_CORPUS when set, else
# from ../shared/corpus beside the repository's root; without them those
# cases are skipped (see corpus_table in harness.sh). Needs: bash, coreutils,
# python3.
set -u
# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2

read_arguments "HEXTAB=CHECK_COMMAND CONVERTER=HEXTAB_COMMAND" "args output status corpus" "$@"

harness_begin check

# expect_stdout LINE... : stdout is exactly these lines.
expect_stdout() {
  : >"$CAP/expected"
  local line
  for line in "$@"; do printf '%s%s' "$line" "$NL" >>"$CAP/expected"; done
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout"
}

# The stdout lines without their line ends.
stdout_lines() { tr -d '\r' <"$CAP/stdout"; }

# ------------------------------------------------------------------- args --

# t_help ARG : the help, whichever way it is asked for.
t_help() {
  run_tool "$1"
  expect_status 0
  expect_stderr_empty
  stdout_lines | head -n 1 | grep -qx 'Usage: hextab-check \[OPTION\]\.\.\. TABLE\.\.\.' ||
    fail "help begins: $(head -n 1 "$CAP/stdout")"
  local option
  for option in --output= --expect-bytes= --quiet --json --all --help --version; do
    grep -q -- "$option" "$CAP/stdout" || fail "help leaves out $option"
  done
}

t_version() {
  run_tool --version
  expect_status 0
  expect_stderr_empty
  stdout_lines | grep -qxE 'hextab-check [0-9]+\.[0-9]+\.[0-9]+' || fail "version: $(cat "$CAP/stdout")"
}

t_usage_error() {
  local expected=$1
  shift
  printf 'AB\n' >t.hex
  run_tool "$@"
  expect_status 2
  expect_stdout_empty
  expect_stderr "$expected"
}

# Long options may be cut short, as with GNU programs.
t_short_options() {
  printf 'ab\n' >t.hex
  run_tool --j --a t.hex
  expect_status 1
  stdout_lines | tail -n 1 | grep -qx '{"type":"summary","table":"t.hex","bytes":0,"warnings":1,"notes":0}' ||
    fail "stdout: $(cat "$CAP/stdout")"
  run_tool --vers
  expect_status 0
  stdout_lines | grep -qxE 'hextab-check [0-9.]+' || fail "stdout: $(cat "$CAP/stdout")"
}

t_dash_names() {
  printf 'AB\n' >-t.hex
  run_tool -- -t.hex
  expect_status 0
  expect_stdout "-t.hex: 1 byte, 0 warnings, 0 notes"
  expect_stderr_empty
}

group_case args help t_help --help
group_case args help-as-h t_help -h
group_case args help-cut-short t_help --he
group_case args version t_version
group_case args no-table t_usage_error "hextab-check: no table named (see hextab-check --help)"
group_case args unknown-option t_usage_error \
  "hextab-check: unknown option '--every' (see hextab-check --help)" --every t.hex
group_case args option-with-a-value t_usage_error \
  "hextab-check: option '--json' takes no value (see hextab-check --help)" t.hex --json=yes
group_case args options-cut-short t_short_options
group_case args names-after-double-dash t_dash_names

# ----------------------------------------------------------------- output --

t_text_form() {
  printf 'AB 0b\r\n# 0x13\n12 34' >t.hex
  run_tool t.hex
  expect_status 1
  expect_stderr_empty
  expect_stdout \
    "t.hex:1:4: warning: '0b' gives no byte: lower case is not a digit" \
    "t.hex:2:1: warning: comment line gives 1 byte, 13, from '0x13' at column 3: hextab has no comments" \
    "t.hex:3:6: note: the last line has no line feed: hextab still gives its last byte, 34, but tools that need a line end after every pair drop it" \
    "t.hex: 4 bytes, 2 warnings, 1 note"
  expect_listing t.hex
}

# Every line one JSON object; the same findings as the text form.
t_json_form() {
  printf 'AB 0b\r\n@80000000\n' >t.hex
  run_tool --json t.hex
  expect_status 1
  expect_stderr_empty
  python3 - "$CAP/stdout" <<'EOF' || fail "JSON output: $(cat "$CAP/stdout")"
import json, sys
lines = open(sys.argv[1], "rb").read().decode().splitlines()
objects = [json.loads(line) for line in lines]
assert objects == [
    {"type": "finding", "table": "t.hex", "line": 1, "column": 4, "severity": "warning",
     "kind": "word", "message": "'0b' gives no byte: lower case is not a digit"},
    {"type": "finding", "table": "t.hex", "line": 2, "column": 1, "severity": "warning",
     "kind": "address_line",
     "message": "address line gives 1 byte, 00, from '@80000000' at column 1: hextab has no addresses"},
    {"type": "summary", "table": "t.hex", "bytes": 2, "warnings": 2, "notes": 0},
], objects
EOF
}

# A name with a quote, a backslash, a tab and a byte that is not UTF-8: the
# JSON stays valid, and table_base64 gives the name's exact bytes.
t_json_names() {
  posix_only "file names of any bytes are POSIX"
  local name=$'q"b\\s\tx\xff.hex'
  printf 'ab\n' >"$name"
  printf 'ab\n' >'plain é.hex'
  run_tool --json "$name" 'plain é.hex'
  expect_status 1
  python3 - "$CAP/stdout" <<'EOF' || fail "JSON output: $(cat "$CAP/stdout")"
import base64, json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
odd = [o for o in objects if "table_base64" in o]
assert len(odd) == 2, objects
for o in odd:
    assert o["table"] == 'q"b\\s\tx\ufffd.hex', o
    assert base64.b64decode(o["table_base64"]) == b'q"b\\s\tx\xff.hex', o
plain = [o for o in objects if "table_base64" not in o]
assert len(plain) == 2 and all(o["table"] == "plain \u00e9.hex" for o in plain), objects
EOF
}

# 150 words that give nothing: 100 shown, then how many more; --all shows
# them all; the summary counts every one.
t_cap() {
  python3 -c 'print("\n".join(["ab"] * 150))' >t.hex
  run_tool t.hex
  expect_status 1
  [ "$(stdout_lines | grep -c ': warning: ')" -eq 100 ] || fail "$(stdout_lines | grep -c ': warning: ') findings shown"
  [ "$(stdout_lines | tail -n 2)" = "t.hex: 50 more findings not shown (--all shows every one)
t.hex: 0 bytes, 150 warnings, 0 notes" ] || fail "end of the output: $(stdout_lines | tail -n 2)"
  run_tool --all t.hex
  expect_status 1
  [ "$(stdout_lines | grep -c ': warning: ')" -eq 150 ] || fail "--all shows $(stdout_lines | grep -c ': warning: ')"
  stdout_lines | tail -n 1 | grep -qx 't.hex: 0 bytes, 150 warnings, 0 notes' || fail "summary: $(stdout_lines | tail -n 1)"
  run_tool --json t.hex
  python3 - "$CAP/stdout" <<'EOF' || fail "JSON output ends: $(tail -n 2 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1]).read().splitlines()]
assert len(objects) == 102, len(objects)
assert objects[-2] == {"type": "more", "table": "t.hex", "findings": 50}, objects[-2]
assert objects[-1]["warnings"] == 150, objects[-1]
EOF
}

group_case output text-form t_text_form
group_case output json-form t_json_form
group_case output json-table-names t_json_names
group_case output cap-of-100-findings t_cap

# ----------------------------------------------------------------- status --

t_clean() {
  printf 'AB CD\nEF\n' >clean.hex
  printf 'AB CD' >note.hex
  run_tool clean.hex note.hex
  expect_status 0
  expect_stderr_empty
  stdout_lines | grep -qx 'clean.hex: 3 bytes, 0 warnings, 0 notes' || fail "$(cat "$CAP/stdout")"
  stdout_lines | grep -qx 'note.hex: 2 bytes, 0 warnings, 1 note' || fail "$(cat "$CAP/stdout")"
  expect_listing clean.hex note.hex
}

t_warning_among_tables() {
  printf 'AB\n' >clean.hex
  printf 'A B\n' >bad.hex
  run_tool clean.hex bad.hex clean.hex
  expect_status 1
  [ "$(stdout_lines | grep -c ': 1 byte, 0 warnings')" -eq 2 ] || fail "$(cat "$CAP/stdout")"
  stdout_lines | grep -qx 'bad.hex: 0 bytes, 2 warnings, 0 notes' || fail "$(cat "$CAP/stdout")"
}

# A table that cannot be read: its line on stderr, status 2 over 1, and the
# tables after it still checked.
t_missing_table() {
  printf 'A B\n' >bad.hex
  printf 'AB\n' >clean.hex
  run_tool bad.hex missing.hex clean.hex
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  stdout_lines | grep -qx 'bad.hex: 0 bytes, 2 warnings, 0 notes' || fail "$(cat "$CAP/stdout")"
  stdout_lines | grep -qx 'clean.hex: 1 byte, 0 warnings, 0 notes' || fail "$(cat "$CAP/stdout")"
  expect_listing bad.hex clean.hex
}

t_folder() {
  mkdir tables
  printf 'AB\n' >clean.hex
  run_tool tables clean.hex
  expect_status 2
  if [ "$PLATFORM" = posix ]; then
    expect_stderr "hextab-check: tables: Is a directory"
  else
    grep -q "^hextab-check: tables: .*[^ ]" "$CAP/stderr" && [ "$(wc -l <"$CAP/stderr")" -eq 1 ] ||
      fail "stderr: $(cat "$CAP/stderr")"
  fi
  expect_stdout "clean.hex: 1 byte, 0 warnings, 0 notes"
}

t_unreadable() {
  posix_only "permission bits are POSIX"
  [ "$(id -u)" -ne 0 ] || skip "as root every file is readable"
  printf 'AB\n' >locked.hex
  chmod 000 locked.hex
  run_tool locked.hex
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: locked.hex: Permission denied"
}

t_dev_full() {
  posix_only "no /dev/full on Windows"
  [ -w /dev/full ] || skip "/dev/full is not there"
  printf 'ab\n' >t.hex
  "${HEXTAB[@]}" t.hex >/dev/full 2>"$CAP/stderr"
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: standard output: No space left on device"
}

# A name beyond what the Windows ANSI code page spells is opened all the
# same and shown in UTF-8; its bytes are UTF-8 written out (a \u escape
# would depend on the shell).
t_name_beyond_ansi() {
  locale -a 2>/dev/null | grep -qix 'c\.utf-\?8' || skip "no C.UTF-8 locale"
  local name
  name=$(printf 'tabl\303\251-\350\241\250.hex')
  printf 'AB\n' >"$name"
  LC_ALL=C.UTF-8 run_tool "$name"
  expect_status 0
  expect_stderr_empty
  expect_stdout "$name: 1 byte, 0 warnings, 0 notes"
  LC_ALL=C.UTF-8 run_tool --json "$name"
  expect_stdout "{\"type\":\"summary\",\"table\":\"$name\",\"bytes\":1,\"warnings\":0,\"notes\":0}"
}

# Too long for hextab: one warning, 0 bytes, as hextab writes nothing.
t_too_long() {
  yes AB | head -n 2000000 >t.hex
  run_tool t.hex
  expect_status 1
  expect_stdout \
    "t.hex:2000001:1: warning: the table goes on past 2,000,000 line reads: hextab refuses it and writes nothing" \
    "t.hex: 0 bytes, 1 warning, 0 notes"
}

group_case status clean-and-notes-only t_clean
group_case status a-warning-among-tables t_warning_among_tables
group_case status missing-table t_missing_table
group_case status folder-as-table t_folder
group_case status unreadable-table t_unreadable
group_case status dev-full-as-output t_dev_full
group_case status name-beyond-the-ansi-code-page t_name_beyond_ansi
group_case status too-long t_too_long

# ----------------------------------------------------------------- corpus --
# Real tables (SOURCES.md in the corpus folder): the byte count is the size
# of what hextab writes, and the findings are where the expectation, worked
# out here without the checker, says.

corpus_file() {
  corpus_table "$1"
  cp "$CORPUS_TABLE" table.hex
}

# check_corpus WARNINGS NOTES : checks table.hex as JSON into $CAP/findings;
# the summary has hextab's byte count and these counts.
check_corpus() {
  "${CONVERTER[@]}" table.hex out.bin </dev/null || fail "hextab failed on the table"
  local size
  size=$(wc -c <out.bin)
  run_tool --json --all table.hex
  expect_status "$([ "$1" -gt 0 ] && echo 1 || echo 0)"
  expect_stderr_empty
  python3 - "$CAP/stdout" "$size" "$1" "$2" "$CAP/findings" <<'EOF' || fail "summary: $(tail -n 1 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1]).read().splitlines()]
summary = objects[-1]
assert summary["bytes"] == int(sys.argv[2]), summary
assert summary["warnings"] == int(sys.argv[3]) and summary["notes"] == int(sys.argv[4]), summary
with open(sys.argv[5], "w") as out:
    for o in objects[:-1]:
        print(o["line"], o["column"], o["kind"], file=out)
EOF
}

t_corpus_counts() {
  corpus_file "$1"
  check_corpus "$2" "$3"
}

# Each word with a lower-case letter is one warning at its first byte.
t_corpus_lowercase() {
  corpus_file coreboot-link-lowercase.spd.hex
  python3 - table.hex >"$CAP/expected" <<'EOF'
import re, sys
for number, line in enumerate(open(sys.argv[1], "rb").read().split(b"\n"), 1):
    for word in re.finditer(rb"[^ \r]+", line):
        if re.search(rb"[a-f]", word.group()):
            print(number, word.start() + 1, "word")
EOF
  check_corpus "$(wc -l <"$CAP/expected")" 0
  same_bytes "$CAP/findings" "$CAP/expected" "findings"
}

# Comment lines judged whole: one warning at each '#' line one of whose
# words gives a byte (a run of 2, 5, 8 ... digits before a separator or the
# end; every line fits in one line read and the table has no NUL).
t_corpus_comments() {
  corpus_file coreboot-apu2-commented.spd.hex
  python3 - table.hex >"$CAP/expected" <<'EOF'
import re, sys
for number, line in enumerate(open(sys.argv[1], "rb").read().split(b"\n"), 1):
    if not line.lstrip(b" ").startswith(b"#"):
        continue
    runs = re.finditer(rb"(?<![0-9A-F])[0-9A-F]+(?=[ \r]|$)", line)
    if any(len(run.group()) % 3 == 2 for run in runs):
        print(number, line.index(b"#") + 1, "comment_line")
EOF
  [ -s "$CAP/expected" ] || fail "no comment line gives a byte: not the table this case expects"
  check_corpus "$(wc -l <"$CAP/expected")" 0
  same_bytes "$CAP/findings" "$CAP/expected" "findings"
}

# Each '@' line gives the byte of its last two digits: one warning each.
t_corpus_addresses() {
  corpus_file "$1"
  grep -n '^@' table.hex | cut -d: -f1 | sed 's/$/ 1 address_line/' >"$CAP/expected"
  check_corpus "$(wc -l <"$CAP/expected")" 0
  same_bytes "$CAP/findings" "$CAP/expected" "findings"
}

group_case corpus lp5-clean t_corpus_counts coreboot-lp5-spd-1.hex 0 0
group_case corpus glados-no-final-lf t_corpus_counts coreboot-glados-samsung.spd.hex 0 1
group_case corpus kahlee-comment-without-pairs t_corpus_counts coreboot-kahlee-hynix.spd.hex 0 1
group_case corpus link-lower-case t_corpus_lowercase
group_case corpus apu2-comments t_corpus_comments
group_case corpus veer-el2-addresses t_corpus_addresses veer-el2-cmark.hex
group_case corpus veer-eh2-addresses t_corpus_addresses veer-eh2-dhry.hex
group_case corpus e200-addresses t_corpus_addresses e200-coremark4sim.verilog

# ------------------------------------------------------------------- end --

groups_end
