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
# output lines end in CR LF. GROUP is one of: args output status convert
# fix formats corpus (all when left out).
#
# The real tables of the corpus group come from $HEXTAB_CORPUS when set, else
# from ../shared/corpus beside the repository's root; without them those
# cases are skipped (see corpus_table in harness.sh). Needs: bash, coreutils,
# python3.
set -u
# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2

read_arguments "HEXTAB=CHECK_COMMAND CONVERTER=HEXTAB_COMMAND" "args output status convert fix formats corpus" "$@"

harness_begin check

# What a folder with no include in force is told, after its name.
no_include_line="a folder, and no 'include' says which of its files are tables: set include = [\"*.hex\"] (say) in a hextab.toml in it or above it (see hextab-check --help)"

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
  for option in --output= --expect-bytes= --quiet --statistics --format= --json --select= --ignore= --all --fix --diff --unsafe-fixes '--color[=' '--source[=' --help --version; do
    grep -qF -- "$option" "$CAP/stdout" || fail "help leaves out $option"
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
  expect_listing t.hex
}

# Long options may be cut short, as with GNU programs.
t_short_options() {
  printf 'ab\n' >t.hex
  run_tool --j --a t.hex
  expect_status 1
  stdout_lines | tail -n 1 | grep -qx '{"type":"summary","table":"t.hex","bytes":0,"warnings":1,"notes":0,"fixable":1}' ||
    fail "stdout: $(cat "$CAP/stdout")"
  run_tool --vers
  expect_status 0
  stdout_lines | grep -qxE 'hextab-check [0-9.]+' || fail "stdout: $(cat "$CAP/stdout")"
}

t_dash_names() {
  printf 'AB\n' >-t.hex
  printf 'AB\n' >-o
  run_tool -- -t.hex
  expect_status 0
  expect_stdout "-t.hex: 1 byte, 0 warnings, 0 notes"
  expect_stderr_empty
  # After "--" an option's spelling is a name too; the total, under -q
  # too, says that one could not be read.
  run_tool -q -- -o --json
  expect_status 2
  expect_stdout "2 tables, 0 with findings, 1 not read: 0 warnings"
  expect_stderr "hextab-check: --json: No such file or directory"
}

# t_options_anywhere ARG... : options before, between and after the names
# (each long one cut to its first letters) give the JSON of two tables,
# the second with its wrong count.
t_options_anywhere() {
  printf 'AB\n' >a.hex
  printf 'AB CD\n' >b.hex
  run_tool "$@"
  expect_status 1
  expect_stderr_empty
  expect_stdout \
    '{"type":"summary","table":"a.hex","bytes":1,"warnings":0,"notes":0,"fixable":0}' \
    '{"type":"finding","table":"b.hex","line":1,"column":1,"end_column":2,"severity":"warning","kind":"expect_bytes","code":"expect-bytes","message":"the table gives 2 bytes, not the 1 expected"}' \
    '{"type":"summary","table":"b.hex","bytes":2,"warnings":1,"notes":0,"fixable":0}' \
    '{"type":"total","tables":2,"with_findings":1,"not_read":0,"warnings":1,"notes":0,"fixable":0}'
}

# Help and version into a full standard output: one line, status 2.
t_help_into_full_output() {
  posix_only "no /dev/full on Windows"
  [ -w /dev/full ] || skip "/dev/full is not there"
  local option
  for option in --help --version -h; do
    "${HEXTAB[@]}" "$option" >/dev/full 2>"$CAP/stderr"
    STATUS=$?
    expect_status 2
    expect_stderr "hextab-check: standard output: No space left on device"
  done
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
group_case args options-anywhere t_options_anywhere --j a.hex --exp 1 b.hex
group_case args options-anywhere-equals t_options_anywhere a.hex --expect=1 b.hex --js
group_case args help-into-a-full-output t_help_into_full_output
# Usage errors: one line, status 2, nothing on stdout (and nothing written).
group_case args unknown-short-option t_usage_error \
  "hextab-check: unknown option '-x' (see hextab-check --help)" -x t.hex
group_case args unknown-in-a-cluster t_usage_error \
  "hextab-check: unknown option '-z' (see hextab-check --help)" -qz t.hex
# No two long options share a first letter, so only the empty prefix, as in
# "--=5", is ambiguous: it is refused as no option.
group_case args ambiguous-prefix t_usage_error \
  "hextab-check: unknown option '--=5' (see hextab-check --help)" --=5 t.hex
group_case args help-with-a-value t_usage_error \
  "hextab-check: option '--help' takes no value (see hextab-check --help)" --h=1
group_case args output-without-a-name t_usage_error \
  "hextab-check: option '-o' needs a file name (see hextab-check --help)" t.hex -o
group_case args long-output-without-a-name t_usage_error \
  "hextab-check: option '--output' needs a file name (see hextab-check --help)" t.hex --out
group_case args expect-bytes-without-a-number t_usage_error \
  "hextab-check: option '--expect-bytes' needs a number (see hextab-check --help)" t.hex --expect-bytes
group_case args expect-bytes-not-a-number t_usage_error \
  "hextab-check: bad byte count '0x10': give a number of bytes (see hextab-check --help)" --expect-bytes=0x10 t.hex
group_case args expect-bytes-empty t_usage_error \
  "hextab-check: bad byte count '': give a number of bytes (see hextab-check --help)" --expect-bytes= t.hex
group_case args output-and-no-table t_usage_error \
  "hextab-check: no table named (see hextab-check --help)" -o out.bin
group_case args output-and-two-tables t_usage_error \
  "hextab-check: option '-o' takes one table, not 2 (see hextab-check --help)" -o out.bin t.hex t.hex
# Each option that takes a value says what it needs when it has none, and
# each that takes none says so; the modes go one at a time.
group_case args words-without-an-order t_usage_error \
  "hextab-check: option '--words' needs little or big (see hextab-check --help)" t.hex --words
group_case args format-without-a-name t_usage_error \
  "hextab-check: option '--format' needs text, json, github or sarif (see hextab-check --help)" t.hex --form
group_case args select-without-codes t_usage_error \
  "hextab-check: option '--select' needs a list of codes (see hextab-check --help)" t.hex --select
group_case args fix-with-a-value t_usage_error \
  "hextab-check: option '--fix' takes no value (see hextab-check --help)" --fix=all t.hex
group_case args quiet-with-a-value t_usage_error \
  "hextab-check: option '--quiet' takes no value (see hextab-check --help)" --qu=1 t.hex
group_case args colour-of-no-kind t_usage_error \
  "hextab-check: bad value 'sometimes' for --color: give auto, always or never (see hextab-check --help)" \
  --color=sometimes t.hex
group_case args source-of-no-kind t_usage_error \
  "hextab-check: bad value 'yes' for --source: give auto, always or never (see hextab-check --help)" \
  t.hex --source=yes
group_case args fix-and-diff t_usage_error \
  "hextab-check: options '-o', '--fix' and '--diff' go one at a time (see hextab-check --help)" \
  --fix t.hex --diff
group_case args output-and-fix t_usage_error \
  "hextab-check: options '-o', '--fix' and '--diff' go one at a time (see hextab-check --help)" \
  -o out.bin --fix t.hex
group_case args fix-of-standard-input-and-a-file t_usage_error \
  "hextab-check: option '--fix' takes standard input (-) alone: it writes the fixed table to standard output (see hextab-check --help)" --fix - t.hex
group_case args stdin-filename-without-standard-input t_usage_error \
  "hextab-check: option '--stdin-filename' names standard input, which is no TABLE here: give - (see hextab-check --help)" --stdin-filename=t.hex t.hex
group_case args stdin-filename-empty t_usage_error \
  "hextab-check: option '--stdin-filename' needs a file name (see hextab-check --help)" --stdin-filename= -

# ----------------------------------------------------------------- output --

t_text_form() {
  printf 'AB 0b\r\n# 0x13\n12 34' >t.hex
  run_tool t.hex
  expect_status 1
  expect_stderr_empty
  expect_stdout \
    "t.hex:1:4: warning: '0b' gives no byte: lower case is not a digit [lower-case]" \
    "t.hex:2:3: warning: comment line gives 1 byte, 13, from '0x13': hextab has no comments [comment-line]" \
    "t.hex:3:6: note: the last line has no line feed: hextab still gives its last byte, 34, but tools that need a line end after every pair drop it [no-final-line-feed]" \
    "t.hex: 4 bytes, 2 warnings, 1 note, 1 fixable with --fix (1 more with --unsafe-fixes)"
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
    {"type": "finding", "table": "t.hex", "line": 1, "column": 4, "end_column": 6,
     "severity": "warning", "kind": "word", "code": "lower-case",
     "message": "'0b' gives no byte: lower case is not a digit",
     "fix": {"column": 4, "length": 2, "text": "0B"}},
    {"type": "finding", "table": "t.hex", "line": 2, "column": 1, "end_column": 10,
     "severity": "warning", "kind": "address_line", "code": "address-line",
     "message": "address line gives 1 byte, 00, from '@80000000': hextab has no addresses",
     "no_fix": "it is not where the bytes before it end (1): split the table here, or pad the "
               "bytes before it to the address (2147483647 more)"},
    {"type": "summary", "table": "t.hex", "bytes": 2, "warnings": 2, "notes": 0, "fixable": 1},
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
plain = [o for o in objects if "table_base64" not in o and o["type"] != "total"]
assert len(plain) == 2 and all(o["table"] == "plain \u00e9.hex" for o in plain), objects
assert objects[-1] == {"type": "total", "tables": 2, "with_findings": 2, "not_read": 0,
                       "warnings": 2, "notes": 0, "fixable": 2}, objects[-1]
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
t.hex: 0 bytes, 150 warnings, 0 notes, 150 fixable with --fix" ] || fail "end of the output: $(stdout_lines | tail -n 2)"
  run_tool --all t.hex
  expect_status 1
  [ "$(stdout_lines | grep -c ': warning: ')" -eq 150 ] || fail "--all shows $(stdout_lines | grep -c ': warning: ')"
  stdout_lines | tail -n 1 | grep -qx 't.hex: 0 bytes, 150 warnings, 0 notes, 150 fixable with --fix' || fail "summary: $(stdout_lines | tail -n 1)"
  run_tool --json t.hex
  python3 - "$CAP/stdout" <<'EOF' || fail "JSON output ends: $(tail -n 2 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1]).read().splitlines()]
assert len(objects) == 102, len(objects)
assert objects[-2] == {"type": "more", "table": "t.hex", "findings": 50}, objects[-2]
assert objects[-1]["warnings"] == 150 and objects[-1]["fixable"] == 150, objects[-1]
EOF
}

# t_quiet ARG... : the same tables under -q (and ARG...): warnings only,
# the summary of a table that has one, and the total, whose counts are
# those without -q; a run of clean tables and notes prints nothing.
t_quiet() {
  printf 'AB CD\n' >clean.hex
  printf 'AB CD' >note.hex
  printf 'AB 0c\nEF' >dirty.hex
  run_tool -q "$@" clean.hex note.hex
  expect_status 0
  expect_stdout_empty
  expect_stderr_empty
  run_tool "$@" --quiet clean.hex dirty.hex note.hex
  expect_status 1
  expect_stderr_empty
  if [ "$*" = --json ]; then
    expect_stdout \
      '{"type":"finding","table":"dirty.hex","line":1,"column":4,"end_column":6,"severity":"warning","kind":"word","code":"lower-case","message":"'"'0c'"' gives no byte: lower case is not a digit","fix":{"column":4,"length":2,"text":"0C"}}' \
      '{"type":"summary","table":"dirty.hex","bytes":2,"warnings":1,"notes":1,"fixable":1}' \
      '{"type":"total","tables":3,"with_findings":2,"not_read":0,"warnings":1,"notes":2,"fixable":1}'
  else
    expect_stdout \
      "dirty.hex:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" \
      "dirty.hex: 2 bytes, 1 warning, 1 note, 1 fixable with --fix" \
      "3 tables, 2 with findings: 1 warning, 2 notes, 1 fixable with --fix"
  fi
}

# Quiet and the cap: the 100 shown are warnings, notes take no place.
t_quiet_cap() {
  python3 -c 'print("\n".join(["ab"] * 101 + ["AB"]), end="")' >t.hex
  run_tool -q t.hex
  expect_status 1
  [ "$(stdout_lines | grep -c ': warning: ')" -eq 100 ] || fail "$(stdout_lines | grep -c ': warning: ') warnings shown"
  ! stdout_lines | grep -q ': note: ' || fail "a note under -q"
  [ "$(stdout_lines | tail -n 2)" = "t.hex: 1 more finding not shown (--all shows every one)
t.hex: 1 byte, 101 warnings, 1 note, 101 fixable with --fix" ] || fail "end of the output: $(stdout_lines | tail -n 2)"
}

# Past the cap findings are only counted: on a table of mixed lines (lower
# case, CR LF, tabs, runs, comments, long lines, lone CRs, NULs), the
# summary and the number left out are those that --all shows, however the
# findings are chosen, under -q and in JSON.
t_counts_past_the_cap() {
  python3 - <<'EOF'
import random
random.seed(7)
def pair(lower):
    text = "%02X" % random.randrange(256)
    return text.lower() if lower else text
kinds = [
    lambda: " ".join(pair(random.random() < 0.7) for _ in range(32)) + "\n",
    lambda: " ".join(pair(random.random() < 0.3) for _ in range(random.randrange(1, 20))) + "\r\n",
    lambda: "  ".join(pair(True) for _ in range(8)) + " \n",
    lambda: " ".join(pair(True) for _ in range(40)) + "\n",
    lambda: "ab\tcd 0xef abc 1\n",
    lambda: "# ab cd\n",
    lambda: "ab\rcd ef\n",
    lambda: "ab \0cd ef\n",
    lambda: "\n",
    lambda: " ".join(pair(False) for _ in range(16)) + "\n",
]
lines = [random.choice(kinds)() for _ in range(3000)]
open("t.hex", "w", newline="").write("".join(lines))
EOF
  local options summary shown
  for options in "" "-q" "--select lower-case" "--ignore lower-case" "-q --select tab,nul,lower-case"; do
    # shellcheck disable=SC2086 # the options are words
    run_tool $options --all t.hex
    expect_status 1
    summary=$(stdout_lines | tail -n 1)
    shown=$(stdout_lines | grep -c -E ': (warning|note): ')
    # shellcheck disable=SC2086
    run_tool $options t.hex
    expect_status 1
    [ "$(stdout_lines | tail -n 1)" = "$summary" ] || fail "$options: $(stdout_lines | tail -n 1), with --all: $summary"
    [ "$(stdout_lines | tail -n 2 | head -n 1)" = "t.hex: $((shown - 100)) more findings not shown (--all shows every one)" ] ||
      fail "$options: $(stdout_lines | tail -n 2 | head -n 1), of $shown"
  done
  run_tool --json --all t.hex
  tail -n 1 "$CAP/stdout" >all.json
  run_tool --json t.hex
  tail -n 1 "$CAP/stdout" | cmp -s - all.json || fail "JSON summary $(tail -n 1 "$CAP/stdout"), with --all $(cat all.json)"
}

# "-" is standard input, and is named "-".
t_standard_input() {
  printf 'AB 0c\n' >t.hex
  "${HEXTAB[@]}" - <t.hex >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 1
  expect_stderr_empty
  expect_stdout "-:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" "-: 1 byte, 1 warning, 0 notes, 1 fixable with --fix"
  # Read once, among other tables.
  printf 'AB\n' >clean.hex
  "${HEXTAB[@]}" clean.hex - clean.hex <t.hex >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 1
  expect_stdout "clean.hex: 1 byte, 0 warnings, 0 notes" \
    "-:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" "-: 1 byte, 1 warning, 0 notes, 1 fixable with --fix" \
    "clean.hex: 1 byte, 0 warnings, 0 notes" \
    "3 tables, 1 with findings: 1 warning, 1 fixable with --fix"
}

# --expect-bytes: one warning naming both counts when they differ, none
# when they agree; a table too long for hextab gives 0 bytes.
t_expect_bytes() {
  printf 'AB CD EF\n' >t.hex
  run_tool --expect-bytes=3 t.hex
  expect_status 0
  expect_stdout "t.hex: 3 bytes, 0 warnings, 0 notes"
  run_tool --expect-bytes=256 t.hex
  expect_status 1
  expect_stdout "t.hex:1:1: warning: the table gives 3 bytes, not the 256 expected [expect-bytes]" \
    "t.hex: 3 bytes, 1 warning, 0 notes"
  printf 'AB\n' >one.hex
  run_tool -q --expect-bytes 0 one.hex
  expect_status 1
  expect_stdout "one.hex:1:1: warning: the table gives 1 byte, not the 0 expected [expect-bytes]" \
    "one.hex: 1 byte, 1 warning, 0 notes"
  : >empty.hex
  run_tool -q --expect-bytes=0 empty.hex
  expect_status 0
  expect_stdout_empty
}

# A table that cannot be read: its line on stderr and, with --json, its
# record in its place among the others.
t_json_error() {
  printf 'AB\n' >clean.hex
  mkdir folder
  run_tool --json missing.hex clean.hex folder/gone.hex
  expect_status 2
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
assert [o["type"] for o in objects] == ["error", "summary", "error", "total"], objects
assert objects[0] == {"type": "error", "table": "missing.hex", "reason": "No such file or directory"}, objects[0]
assert objects[2]["table"] == "folder/gone.hex" and objects[2]["reason"], objects[2]
assert objects[3] == {"type": "total", "tables": 3, "with_findings": 0, "not_read": 2,
                      "warnings": 0, "notes": 0, "fixable": 0}, objects[3]
PY
  [ "$(wc -l <"$CAP/stderr")" -eq 2 ] && grep -q '^hextab-check: missing.hex: No such file or directory' "$CAP/stderr" ||
    fail "stderr: $(cat "$CAP/stderr")"
}

group_case output text-form t_text_form
group_case output json-form t_json_form
group_case output json-table-names t_json_names
group_case output cap-of-100-findings t_cap
group_case output quiet t_quiet
group_case output quiet-json t_quiet --json
group_case output quiet-and-the-cap t_quiet_cap
group_case output counts-past-the-cap t_counts_past_the_cap
group_case output standard-input t_standard_input
group_case output expect-bytes t_expect_bytes
group_case output json-error-record t_json_error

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

# A folder stands for the tables that an include names; with none in
# force it is a usage error, before any table is read.
t_folder() {
  mkdir tables
  printf 'AB\n' >clean.hex
  run_tool tables clean.hex
  expect_status 2
  expect_stderr "hextab-check: tables: $no_include_line"
  expect_stdout_empty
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
  expect_stdout "{\"type\":\"summary\",\"table\":\"$name\",\"bytes\":1,\"warnings\":0,\"notes\":0,\"fixable\":0}"
}

# Too long for hextab: one warning, 0 bytes, as hextab writes nothing.
t_too_long() {
  yes AB | head -n 2000000 >t.hex
  run_tool t.hex
  expect_status 1
  expect_stdout \
    "t.hex:2000001:1: warning: the table goes on past 2,000,000 line reads: hextab refuses it and writes nothing [too-long]" \
    "t.hex: 0 bytes, 1 warning, 0 notes"
}

# At a Windows console the findings are text (WriteConsoleW), so a name
# that the code page cannot spell shows as it is, in the findings, the
# summary and the diagnostic alike.
t_console_names() {
  [ "$PLATFORM" = windows ] || skip "the console is Windows'"
  locale -a 2>/dev/null | grep -qix 'c\.utf-\?8' || skip "no C.UTF-8 locale"
  local name
  name=$(printf '\347\204\241\350\241\250.hex')
  printf 'AB 0c\n' >"$name"
  LC_ALL=C.UTF-8 at_console "${HEXTAB[@]}" --color=never --source=never "$name" "missing-$name"
  expect_status 2
  printf '%s\n' "$name:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" \
    "$name: 1 byte, 1 warning, 0 notes, 1 fixable with --fix" "hextab-check: missing-$name: No such file or directory" \
    "2 tables, 1 with findings, 1 not read: 1 warning, 1 fixable with --fix" >"$CAP/expected"
  same_bytes "$CAP/shown" "$CAP/expected" "the console"
}

# At a Windows console that takes virtual terminal sequences (Wine's does),
# the source lines and gcc's colours by default; NO_COLOR leaves the lines.
# Wine's console breaks lines at 80 bytes, colour sequences counted, and
# puts an erase-to-the-end-of-line there: both sides are compared without
# line ends and without those erases.
t_console_terminal_form() {
  [ "$PLATFORM" = windows ] || skip "the console is Windows'"
  printf 'AB 0c\n' >t.hex
  local e=$'\033'
  at_console "${HEXTAB[@]}" t.hex
  expect_status 1
  printf '%s\n' "${e}[01m${e}[Kt.hex:1:4:${e}[m${e}[K ${e}[01;35m${e}[Kwarning:${e}[m${e}[K '0c' gives no byte: lower case is not a digit [${e}[01;35m${e}[Klower-case${e}[m${e}[K] [fixable]" \
    "    1 | AB 0c" "      |    ${e}[01;32m${e}[K^~${e}[m${e}[K" "      |    ${e}[32m${e}[K0C${e}[m${e}[K" \
    "t.hex: 1 byte, 1 warning, 0 notes, 1 fixable with --fix" | tr -d '\n' | sed -e 's/\x1b\[K//g' >"$CAP/expected"
  tr -d '\n' <"$CAP/shown" | sed -e 's/\x1b\[K//g' >"$CAP/joined"
  same_bytes "$CAP/joined" "$CAP/expected" "the console"
  NO_COLOR=1 at_console "${HEXTAB[@]}" t.hex
  printf '%s\n' "t.hex:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case] [fixable]" \
    "    1 | AB 0c" "      |    ^~" "      |    0C" "t.hex: 1 byte, 1 warning, 0 notes, 1 fixable with --fix" |
    tr -d '\n' >"$CAP/expected"
  tr -d '\n' <"$CAP/shown" | sed -e 's/\x1b\[K//g' >"$CAP/joined"
  same_bytes "$CAP/joined" "$CAP/expected" "the console without colour"
}

# t_concurrent_lines WAY : twenty runs at once write their findings (with
# their source lines) into one appended file or one pipe, as under make -j:
# every line arrives whole.
t_concurrent_lines() {
  local i
  for i in $(seq 20); do
    python3 -c 'import sys; sys.stdout.write("".join("AB %s cd x%d\n" % ("0c" if n % 3 else "12", n) for n in range(400)))' >t$i.hex
  done
  run_all() {
    for i in $(seq 20); do "${HEXTAB[@]}" --all --source=always t$i.hex </dev/null & done
    wait
  }
  case $1 in
    appended) : >log; run_all >>log 2>"$CAP/stderr" ;;
    pipe) run_all 2>"$CAP/stderr" | cat >log ;;
  esac
  expect_stderr_empty
  local torn
  local whole="^(t[0-9]+\.hex:[0-9]+:[0-9]+: (warning|note): .*\]| +[0-9]+ \| AB (0c|12) cd x[0-9]+| +\| +\^~*| +\| +[0-9A-F]+|t[0-9]+\.hex: [0-9]+ bytes, [0-9]+ warnings, 0 notes)\$"
  torn=$(tr -d '\r' <log | grep -cvE "$whole")
  [ "$torn" -eq 0 ] || fail "$torn torn lines, such as: $(tr -d '\r' <log | grep -vE "$whole" | head -n 2)"
  [ "$(grep -c ' bytes, ' log)" -eq 20 ] || fail "$(grep -c ' bytes, ' log) summaries, not 20"
}

group_case status clean-and-notes-only t_clean
group_case status a-warning-among-tables t_warning_among_tables
group_case status missing-table t_missing_table
group_case status folder-as-table t_folder
group_case status unreadable-table t_unreadable
group_case status dev-full-as-output t_dev_full
group_case status name-beyond-the-ansi-code-page t_name_beyond_ansi
group_case status too-long t_too_long
group_case status names-at-a-windows-console t_console_names
group_case status terminal-form-at-a-windows-console t_console_terminal_form
group_case status "concurrent-runs-keep-lines-whole appended" t_concurrent_lines appended
group_case status "concurrent-runs-keep-lines-whole pipe" t_concurrent_lines pipe

# ---------------------------------------------------------------- convert --
# -o OUT: hextab's bytes, written as hextab writes them, only for a table
# without warnings; otherwise OUT as it was.

# old_output NAME : NAME holds bytes that no case writes; expect_old NAME
# checks that it still does.
old_output() { printf 'OLD\n' >"$1"; }
expect_old() { [ "$(cat "$1")" = OLD ] || fail "$1 was changed: $(head -c 40 "$1" | od -An -c | head -n 2)"; }

# expect_as_hextab TABLE OUT : OUT holds exactly what hextab writes for TABLE.
expect_as_hextab() {
  "${CONVERTER[@]}" "$1" "$CAP/by-hextab" </dev/null || fail "hextab failed on $1"
  same_bytes "$2" "$CAP/by-hextab" "$2 (against hextab's output)"
}

# A clean table (double spaces, CR LF, 0x, a last line without a line feed,
# which is only a note): hextab's bytes, the usual report, or nothing at all
# under -q.
t_convert_clean() {
  printf 'AB  CD\r\n0x12 EF\n34' >t.hex
  run_tool -o out.bin t.hex
  expect_status 0
  expect_stderr_empty
  expect_stdout "t.hex:3:3: note: the last line has no line feed: hextab still gives its last byte, 34, but tools that need a line end after every pair drop it [no-final-line-feed]" \
    "t.hex: 5 bytes, 0 warnings, 1 note"
  expect_bytes out.bin "AB CD 12 EF 34"
  expect_as_hextab t.hex out.bin
  old_output quiet.bin
  run_tool t.hex --quiet --output=quiet.bin --expect-bytes=5
  expect_success
  expect_bytes quiet.bin "AB CD 12 EF 34"
  expect_listing t.hex out.bin quiet.bin
}

# t_convert_refused TABLE_TEXT ARG... : a table with a warning (or the wrong
# count) writes nothing: no new OUT, an old one unchanged, the findings
# printed, status 1. TABLE_TEXT too-long: 2,000,000 lines, one more line
# read than hextab takes.
t_convert_refused() {
  if [ "$1" = too-long ]; then yes AB | head -n 2000000 >t.hex; else printf "$1" >t.hex; fi
  shift
  run_tool "$@" -q -o new.bin t.hex
  expect_status 1
  expect_stderr_empty
  stdout_lines | grep -q ': warning: ' || fail "no warning printed: $(cat "$CAP/stdout")"
  stdout_lines | tail -n 1 | grep -qE '^t\.hex: [0-9]+ bytes?, [1-9][0-9]* warnings?, ' || fail "summary: $(stdout_lines | tail -n 1)"
  old_output old.bin
  run_tool "$@" -o old.bin t.hex
  expect_status 1
  expect_old old.bin
  expect_listing t.hex old.bin
}

# t_convert_same_file OUT : OUT is the table itself, by another name or the
# same: refused, status 2, the table kept (a clean one, which -o would
# otherwise replace by its bytes).
t_convert_same_file() {
  local out=$1
  printf 'AB CD\n' >t.hex
  [ "$out" != absolute ] || out=$PWD/t.hex
  case $out in
    hard.hex) ln t.hex hard.hex || skip "no hard links here" ;;
    link.hex) posix_only "symbolic links are POSIX"; ln -s t.hex link.hex ;;
  esac
  run_tool -q -o "$out" t.hex
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: $out: is the table itself"
  [ "$(cat t.hex)" = "AB CD" ] || fail "the table was changed: $(od -An -tx1 t.hex | head -n 2)"
}

# A standard input open for reading and writing on the table, as OUT.
t_convert_same_descriptor() {
  posix_only "/dev/stdin is POSIX"
  printf 'AB CD\n' >t.hex
  "${HEXTAB[@]}" -q -o /dev/stdin - <>t.hex >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: /dev/stdin: is the table itself"
  [ "$(cat t.hex)" = "AB CD" ] || fail "the table was changed"
  "${HEXTAB[@]}" -q --json -o t.hex t.hex >"$CAP/stdout" 2>/dev/null
  STATUS=$?
  expect_status 2
  expect_stdout '{"type":"error","output":"t.hex","reason":"is the table itself"}'
}

# The process started with standard output (or all three descriptors)
# closed: the report cannot land in a file the run opens, which holds only
# its own bytes.
t_convert_streams_closed() {
  # Under Wine a closed descriptor is not a missing handle: Wine puts one of
  # its own there before the program starts.
  posix_only "Wine fills a closed descriptor before the program starts"
  printf 'AB CD\n' >t.hex
  printf 'ab\n' >lower.hex
  "${HEXTAB[@]}" -o out.bin t.hex >&- 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 0
  expect_stderr_empty
  expect_bytes out.bin "AB CD"
  "${HEXTAB[@]}" -o all.bin t.hex <&- >&- 2>&-
  STATUS=$?
  expect_status 0
  expect_bytes all.bin "AB CD"
  "${HEXTAB[@]}" --fix lower.hex >&- 2>&-
  STATUS=$?
  expect_status 0
  expect_bytes lower.hex "41 42 0A"
  expect_listing t.hex lower.hex out.bin all.bin
}

# A table that cannot be read: status 2, its line on stderr, OUT as it was.
t_convert_unreadable_table() {
  old_output old.bin
  mkdir folder
  run_tool -q -o new.bin missing.hex
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  run_tool --json -o old.bin folder/gone.hex
  expect_status 2
  grep -q '^{"type":"error","table":"folder/gone.hex","reason":"[^"]' "$CAP/stdout" || fail "stdout: $(cat "$CAP/stdout")"
  expect_old old.bin
  # A folder is no table for -o: a usage error, OUT as it was.
  run_tool --json -o old.bin folder
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: folder: $no_include_line"
  expect_old old.bin
  expect_listing old.bin folder
}

# fault_injected SYSCALL:ERROR[:when=N] : sets `before` to the strace that
# makes that call fail, and `expected` to the reason it then gives; skips
# where strace cannot do it.
fault_injected() {
  posix_only "strace is Linux's"
  command -v strace >/dev/null || skip "no strace"
  # The calls are counted in a static program's run: a dynamic one (a
  # sanitizer build) has the loader's before them.
  ! ldd "${HEXTAB[${#HEXTAB[@]} - 1]}" >/dev/null 2>&1 || skip "a dynamically linked program"
  strace -qq -o /dev/null -e trace=none true 2>/dev/null || skip "strace cannot trace here"
  before=(strace -qq -o /dev/null -e "trace=${1%%:*}" -e "inject=$1")
  expected=$(python3 -c 'import errno, os, sys; print(os.strerror(getattr(errno, sys.argv[1])))' "$(echo "$1" | cut -d: -f2 | cut -d= -f2)")
}

# t_output_fails WAY : each way the output can fail gives status 2 and its
# line, names the output, leaves an old output as it was and nothing behind.
t_output_fails() {
  printf 'AB CD\n' >t.hex
  mkdir folder
  old_output old.bin
  local out=old.bin expected=
  local -a before=()
  case $1 in
    missing-folder) out=no/such/out.bin expected="No such file or directory" ;;
    folder) out=folder expected="Is a directory" ;;
    full-device)
      posix_only "no /dev/full on Windows"
      out=/dev/full expected="No space left on device" ;;
    descriptor-for-reading)
      posix_only "/dev/fd is POSIX"
      out=/dev/stdin expected="Bad file descriptor" ;;
    file-size-limit)
      posix_only "ulimit -f is a POSIX shell's"
      python3 -c 'print("AB " * 3000)' >t.hex
      before=(bash -c 'ulimit -f 1 && exec "$@"' limited)
      expected="File too large" ;;
    read-only-folder)
      posix_only "permission bits are POSIX"
      [ "$(id -u)" -ne 0 ] || skip "root may write into any folder"
      mkdir locked && old_output locked/old.bin && chmod 555 locked
      out=locked/old.bin expected="Permission denied" ;;
    *)  # SYSCALL:ERROR[:when=N]: that call fails, by strace's fault injection
      fault_injected "$1" ;;
  esac
  "${before[@]}" "${HEXTAB[@]}" -q -o "$out" t.hex >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 2
  expect_stdout_empty
  if [ "$PLATFORM" = posix ]; then
    expect_stderr "hextab-check: $out: $expected"
  else
    grep -q "^hextab-check: $out: .*[^ ]" "$CAP/stderr" && [ "$(wc -l <"$CAP/stderr")" -eq 1 ] ||
      fail "stderr: $(cat "$CAP/stderr")"
  fi
  expect_old old.bin
  [ ! -d locked ] || { expect_old locked/old.bin; [ -z "$(ls -A locked | grep -v '^old.bin$')" ] || fail "left in locked: $(ls -A locked)"; chmod 755 locked; }
  [ -z "$(ls -A folder)" ] || fail "left in folder: $(ls -A folder)"
}

# An output of several MB (written beside the check, a batch at a time):
# hextab's bytes in order; under a file-size limit that it passes midway,
# one line, the old output and nothing left behind.
t_convert_large() {
  python3 -c '
import random
r = random.Random(7)
for _ in range(100000):
    print(" ".join("%02X" % r.randrange(256) for _ in range(32)))' >t.hex
  run_tool -q -o out.bin t.hex
  expect_success
  expect_as_hextab t.hex out.bin
  [ "$PLATFORM" = posix ] || return 0
  old_output old.bin
  bash -c 'ulimit -f 2048 && exec "$@"' limited "${HEXTAB[@]}" -q -o old.bin t.hex >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: old.bin: File too large"
  expect_old old.bin
  expect_listing t.hex out.bin old.bin
}

# t_convert_descriptor NAME : a name of the process's standard output is
# written through, at its place: a clean table appends its bytes; one with a
# warning adds nothing, and its findings go to standard error, not among the
# bytes.
t_convert_descriptor() {
  posix_only "/dev/stdout is POSIX"
  local name=$1
  [[ $name != /proc/* ]] || [ -d /proc/self/fd ] || skip "no /proc/self/fd"
  printf 'AB CD\n' >clean.hex
  printf 'AB cd\n' >dirty.hex
  printf 'HDR:' >image.bin
  { "${HEXTAB[@]}" -o "$name" clean.hex 2>"$CAP/stderr" </dev/null; echo $? >"$CAP/status"; } >>image.bin
  STATUS=$(cat "$CAP/status")
  expect_status 0
  expect_stderr "clean.hex: 2 bytes, 0 warnings, 0 notes"
  { "${HEXTAB[@]}" -o "$name" dirty.hex 2>"$CAP/stderr" </dev/null; echo $? >"$CAP/status"; } >>image.bin
  STATUS=$(cat "$CAP/status")
  expect_status 1
  grep -q "^dirty.hex:1:4: warning: 'cd' gives no byte" "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  printf 'HDR:\xab\xcd' >"$CAP/expected"
  same_bytes image.bin "$CAP/expected" "image.bin"
  expect_listing clean.hex dirty.hex image.bin
}

# Standard input as the table, converted from its one read.
t_convert_standard_input() {
  printf 'AB CD\nEF\n' >t.hex
  "${HEXTAB[@]}" -q -o out.bin - <t.hex >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_success
  expect_bytes out.bin "AB CD EF"
  printf 'AB CD\nEF\n' | "${HEXTAB[@]}" -o piped.bin --expect-bytes=2 - >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 1
  expect_stdout "-:1:1: warning: the table gives 3 bytes, not the 2 expected [expect-bytes]" "-: 3 bytes, 1 warning, 0 notes"
  expect_listing t.hex out.bin
}

# --------------------------------------------------------- one read ---
# Every view of a table comes from the one read of it: a pipe or a FIFO
# gives its bytes once, so nothing may open the name again.

# several_mb_table FILE notes|warnings : a table of about 4 MB that begins
# with a byte order mark and has no final line feed (two notes), with CR LF
# on some lines; with warnings, also lower-case words and a line cut by the
# 99th character.
several_mb_table() {
  python3 - "$1" "$2" <<'PY'
import random, sys
r = random.Random(20)
lines = []
for i in range(40000):
    line = " ".join("%02X" % r.randrange(256) for _ in range(32))
    if sys.argv[2] == "warnings" and i % 5000 == 17:
        line = line[:30] + line[30:36].lower() + line[36:]
    if sys.argv[2] == "warnings" and i == 23456:
        line += " AB" * 8
    lines.append(line + ("\r\n" if i % 3 == 0 else "\n"))
open(sys.argv[1], "wb").write(b"\xef\xbb\xbf" + "".join(lines).rstrip("\r\n").encode())
PY
}

# through WAY COMMAND... : runs COMMAND with the table t.hex reaching it as
# WAY says, named last: dash (-, standard input from the file), dev-stdin
# (/dev/stdin, a pipe) or fifo (the FIFO p, which a writer fills).
through() {
  local way=$1
  shift
  case $way in
    dash) "$@" - <t.hex ;;
    dev-stdin) cat t.hex | "$@" /dev/stdin ;;
    fifo) { cat t.hex >p & } && "$@" p ;;
  esac
}
# name_for WAY : the name that `through` gives the table.
name_for() {
  case $1 in
    dash) echo - ;;
    dev-stdin) echo /dev/stdin ;;
    fifo) echo p ;;
  esac
}

# t_one_read_check WAY : the check of a table of several MB through a pipe or
# a FIFO under --source=always and --json: the same report as from the file
# by its name, source lines and fixes included, and hextab's byte count.
t_one_read_check() {
  posix_only "pipes and FIFOs as names are POSIX"
  local way=$1 name form
  name=$(name_for "$way")
  [ "$way" != fifo ] || mkfifo p
  several_mb_table t.hex warnings
  "${CONVERTER[@]}" t.hex "$CAP/by-hextab" </dev/null || fail "hextab failed"
  local bytes
  bytes=$(wc -c <"$CAP/by-hextab")
  for form in --source=always --json; do
    "${HEXTAB[@]}" "$form" --all t.hex >"$CAP/by-name" 2>&1
    if [ "$form" = --json ]; then
      sed -i "s|\"table\":\"t.hex\"|\"table\":\"$name\"|" "$CAP/by-name"
      grep -q '"fix":{"column"' "$CAP/by-name" || fail "no fix in the JSON of the file"
    else
      sed -i "s|^t\.hex:|$name:|" "$CAP/by-name"
      grep -q "^ *[0-9]* | " "$CAP/by-name" || fail "no source line from the file"
    fi
    through "$way" "${HEXTAB[@]}" "$form" --all >"$CAP/stdout" 2>"$CAP/stderr"
    STATUS=$?
    expect_status 1
    expect_stderr_empty
    same_bytes "$CAP/stdout" "$CAP/by-name" "the report through $name ($form)"
    [ "$form" = --json ] || grep -q "^$name: $bytes bytes, 10 warnings, 3 notes, 10 fixable with --fix$" "$CAP/stdout" ||
      fail "not hextab's $bytes bytes: $(tail -n 1 "$CAP/stdout")"
  done
}

# t_one_read_convert WAY FORM : -o through a pipe or a FIFO, the source lines
# shown (--source=always, or a pseudo-terminal): a table with only notes
# gives exactly hextab's bytes; one with warnings gives its warnings, as from
# the file, and no OUT.
t_one_read_convert() {
  posix_only "pipes, FIFOs and pseudo-terminals are POSIX"
  local way=$1 form=$2 name kind
  name=$(name_for "$way")
  [ "$way" != fifo ] || mkfifo p
  for kind in notes warnings; do
    several_mb_table t.hex "$kind"
    "${HEXTAB[@]}" --source=always t.hex 2>&1 | sed "s|^t\.hex:|$name:|" >"$CAP/by-name"
    grep -q "^ *1 | " "$CAP/by-name" || fail "no source line from the file"
    if [ "$form" = terminal ]; then
      if [ "$way" = fifo ]; then
        cat t.hex >p &
        TERM=dumb at_console "${HEXTAB[@]}" -o out.bin p
      else
        TERM=dumb CONSOLE_INPUT=t.hex at_console "${HEXTAB[@]}" -o out.bin "$name"
      fi
      same_bytes "$CAP/shown" "$CAP/by-name" "what the terminal shows ($kind)"
    else
      through "$way" "${HEXTAB[@]}" --source=always -o out.bin >"$CAP/stdout" 2>"$CAP/stderr"
      STATUS=$?
      expect_stderr_empty
      same_bytes "$CAP/stdout" "$CAP/by-name" "the report ($kind)"
    fi
    if [ "$kind" = notes ]; then
      expect_status 0
      expect_as_hextab t.hex out.bin
      rm out.bin
    else
      expect_status 1
      [ ! -e out.bin ] || fail "out.bin written for a table with warnings"
    fi
  done
}

# The FIFO of a slow writer, at a terminal: lines that come apart in time
# are all converted, and the byte order mark's note shows its line.
t_one_read_slow_fifo() {
  posix_only "FIFOs and pseudo-terminals are POSIX"
  mkfifo p
  (printf '\357\273\277AB\n'; sleep .3; printf 'CD\n'; sleep .3; printf 'EF\n') >p &
  TERM=dumb at_console "${HEXTAB[@]}" -o out.bin p
  expect_status 0
  grep -q "^p: 3 bytes, 0 warnings, 1 note$" "$CAP/shown" || fail "shown: $(cat "$CAP/shown")"
  grep -q "^    1 | AB$" "$CAP/shown" || fail "no source line: $(cat "$CAP/shown")"
  expect_bytes out.bin "AB CD EF"
}

# t_opened_once OPTION... : the table's name is opened once, whatever the
# report shows of it.
t_opened_once() {
  printf '\357\273\277AB 0c\r\nCD\n# 12\nab cd ef 0A1B' >t.hex
  opens_of t.hex "${HEXTAB[@]}" "$@" t.hex
  expect_status 1
  [ "$OPENS" -eq 1 ] || fail "t.hex opened $OPENS times: $(grep -F '"t.hex"' "$CAP/strace")"
  grep -q "0C" "$CAP/stdout" || fail "no fix shown: $(cat "$CAP/stdout")"
}

# An existing output keeps its permission bits, as with hextab.
t_convert_permissions() {
  posix_only "permission bits are POSIX"
  printf 'AB\n' >t.hex
  old_output out.bin
  chmod 640 out.bin
  run_tool -q -o out.bin t.hex
  expect_success
  expect_bytes out.bin "AB"
  [ "$(stat -c %a out.bin)" = 640 ] || fail "out.bin has mode $(stat -c %a out.bin), expected 640"
}

# Interrupted while it reads, the run leaves the old output and no
# temporary file (checked after every case).
t_convert_interrupted() {
  posix_only "signals are POSIX"
  mkfifo in.fifo
  old_output out.bin
  exec 3<>in.fifo
  "${HEXTAB[@]}" -q -o out.bin in.fifo >"$CAP/stdout" 2>"$CAP/stderr" 3>&- &
  local tool=$!
  printf 'AB CD\n' >&3
  temp_exists() { [ -n "$(find . -name '.hextab-*')" ]; }
  wait_for 100 temp_exists || fail "no temporary file appeared"
  kill -TERM $tool
  exec 3>&-
  wait $tool
  STATUS=$?
  expect_status $((128 + 15))
  expect_old out.bin
  expect_listing in.fifo out.bin
}

# Interrupted once the output, past 1 MiB, is being written from the
# thread beside the check: the same, the old output and nothing left.
t_convert_interrupted_writing() {
  posix_only "signals are POSIX"
  mkfifo in.fifo
  old_output out.bin
  exec 3<>in.fifo
  "${HEXTAB[@]}" -q -o out.bin in.fifo >"$CAP/stdout" 2>"$CAP/stderr" 3>&- &
  local tool=$!
  # 24 MB of text, 8 MB of bytes, and the text goes on: the run cannot end.
  python3 -c 'import sys; sys.stdout.write("AB CD EF 12 34 56 78 9A\n" * 1000000)' >&3 &
  local feeder=$!
  temp_written() { [ "$(find . -name '.hextab-*' -size +1024k | wc -l)" -gt 0 ]; }
  wait_for 200 temp_written || { kill $feeder 2>/dev/null; fail "the temporary file never passed 1 MiB"; }
  kill -TERM $tool
  wait $tool
  STATUS=$?
  kill $feeder 2>/dev/null
  wait $feeder 2>/dev/null
  exec 3>&-
  expect_status $((128 + 15))
  expect_old out.bin
  expect_listing in.fifo out.bin
}

# t_memory_short MODE : under ever larger limits of virtual memory (ulimit
# -v, in KiB), each run of -o (MODE convert) or --fix (MODE fix) on a 10 MB
# table either cannot start at all (only below every other outcome), or
# fails for want of memory with one line and status 2, OUT or the table as
# it was and nothing left behind, or does its work; the loop ends at the
# first success, and at least one run must have been short of memory.
t_memory_short() {
  posix_only "ulimit -v is a POSIX shell's"
  LC_ALL=C grep -qa __asan_init "${HEXTAB[${#HEXTAB[@]} - 1]}" &&
    skip "a sanitizer build needs more address space than the limits allow"
  local mode=$1 limit short=0 started=no
  python3 -c '
import random, sys
r = random.Random(5)
case = "%02x" if sys.argv[1] == "fix" else "%02X"
sys.stdout.write("".join(" ".join(case % r.randrange(256) for _ in range(16)) + "\n" for _ in range(200000)))' "$mode" >t.hex
  cp t.hex "$CAP/t.orig"
  old_output out.bin
  local -a run=(-q -o out.bin t.hex)
  [ "$mode" = convert ] || run=(-q --fix t.hex)
  for ((limit = 1000; limit <= 64000; limit += 1000)); do
    (ulimit -v "$limit" && exec "${HEXTAB[@]}" "${run[@]}" >"$CAP/stdout" 2>"$CAP/stderr" </dev/null)
    STATUS=$?
    # Not started: the kernel could not map the program, or its own start-up
    # found too little memory (see the converter's memory cases).
    if [ $started = no ] && { [ "$STATUS" -eq 139 ] || [ "$STATUS" -eq 127 ]; } && [ ! -s "$CAP/stdout" ]; then
      continue
    fi
    started=yes
    [ "$STATUS" -eq 0 ] && break
    expect_status 2
    expect_stdout_empty
    expect_stderr "hextab-check: t.hex: Cannot allocate memory"
    same_bytes t.hex "$CAP/t.orig" "t.hex under $limit KiB"
    expect_old out.bin
    expect_listing t.hex out.bin
    short=$((short + 1))
  done
  [ $limit -le 64000 ] || fail "no limit up to 64000 KiB let the run succeed"
  expect_success
  [ $short -gt 0 ] || fail "no limit from 1000 KiB on made memory run short"
  if [ "$mode" = convert ]; then
    expect_as_hextab t.hex out.bin
  else
    tr a-f A-F <"$CAP/t.orig" >"$CAP/t.fixed"
    same_bytes t.hex "$CAP/t.fixed" "the fixed t.hex"
  fi
}

# -o - writes hextab's bytes to standard output, as raw bytes, and the
# report to standard error; a table with a warning writes none there.
# t_convert_refused_whatever_chosen TABLE_TEXT CHOICE:STATUS... : what
# --select and --ignore say never decides what -o writes: for each CHOICE
# (an option, or a comma-separated pair of them), nothing under a new name,
# an old OUT unchanged and nothing on standard output for -o -, with that
# STATUS each time (2 with one line when the choice is a usage error, else
# 1 with the warning that stops the conversion shown). TABLE_TEXT too-long:
# 2,000,000 lines, one more line read than hextab takes, made once.
t_convert_refused_whatever_chosen() {
  if [ "$1" = too-long ]; then yes AB | head -n 2000000 >t.hex; else printf "$1" >t.hex; fi
  shift
  old_output old.bin
  local case choice status out report
  for case in "$@"; do
    IFS=, read -r -a choice <<<"${case%:*}"
    status=${case##*:}
    for out in new.bin old.bin -; do
      run_tool -q "${choice[@]}" -o "$out" t.hex
      [ "$STATUS" -eq "$status" ] || fail "${choice[*]} -o $out: status $STATUS, expected $status"
      report=$CAP/stdout
      [ "$out" != - ] || { expect_stdout_empty; report=$CAP/stderr; }
      if [ "$status" -eq 2 ]; then
        [ "$(wc -l <"$CAP/stderr")" -eq 1 ] && grep -q '^hextab-check: ' "$CAP/stderr" ||
          fail "${choice[*]} -o $out: stderr: $(cat "$CAP/stderr")"
      else
        grep -q ': warning: .*\[\(too-long\|comment-line\|address-line\|utf-16\|binary\)\]' "$report" ||
          fail "${choice[*]} -o $out: no warning that stops it shown: $(head -c 300 "$report")"
      fi
      expect_old old.bin
      expect_listing t.hex old.bin
    done
  done
}

t_convert_to_stdout() {
  printf 'AB 0D\r\n1A\n' >t.hex
  run_tool -o - t.hex
  expect_status 0
  printf '\253\015\032' >"$CAP/expected"
  same_bytes "$CAP/stdout" "$CAP/expected" "standard output"
  grep -q '^t.hex: 3 bytes, 0 warnings, 0 notes' "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  expect_listing t.hex
  printf 'AB 0c\n' >bad.hex
  run_tool -q -o - bad.hex
  expect_status 1
  expect_stdout_empty
  grep -q "^bad.hex:1:4: warning: " "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  expect_listing bad.hex t.hex
}

group_case convert clean-table t_convert_clean
group_case convert to-standard-output t_convert_to_stdout
group_case convert a-warning t_convert_refused 'AB 0c\n'
group_case convert the-wrong-count t_convert_refused 'AB CD\n' --expect-bytes=3
group_case convert text-after-ctrl-z t_convert_refused 'AB\n\032CD\n'
group_case convert too-long t_convert_refused too-long
group_case convert too-long-whatever-chosen t_convert_refused_whatever_chosen too-long \
  --ignore=too-long:2 --select=lower-case:1 --select=lower-case,--ignore=no-final-line-feed:1
group_case convert comment-line-whatever-chosen t_convert_refused_whatever_chosen 'AB\n# VDD 1.35\n' \
  --select=lower-case:1 --select=after-ctrl-z,--ignore=lower-case:1 --ignore=comment-line:2
group_case convert address-line-whatever-chosen t_convert_refused_whatever_chosen '@80000010\nAB\n' \
  --select=lower-case:1 --ignore=address-line:2
group_case convert utf-16-whatever-chosen t_convert_refused_whatever_chosen '\377\376A\000B\000\n\000' \
  --select=lower-case:1 --ignore=utf-16:2
group_case convert binary-whatever-chosen t_convert_refused_whatever_chosen '\001\002\003\004\005\006\007\010 AB\n' \
  --select=lower-case:1 --ignore=binary:2
for out in t.hex ./t.hex hard.hex link.hex absolute; do
  group_case convert "table-is-the-output $out" t_convert_same_file "$out"
done
group_case convert table-is-the-output-descriptor t_convert_same_descriptor
group_case convert standard-streams-closed t_convert_streams_closed
group_case convert unreadable-table t_convert_unreadable_table
for way in missing-folder folder full-device descriptor-for-reading file-size-limit read-only-folder \
  openat:error=EACCES:when=1 write:error=EIO:when=1 fchmod:error=EIO close:error=EIO:when=2 \
  rename:error=EXDEV; do
  group_case convert "output-fails $way" t_output_fails "$way"
done
group_case convert large-output t_convert_large
group_case convert memory-short t_memory_short convert
group_case fix memory-short t_memory_short fix
for name in /dev/stdout /dev/fd/1 //dev/fd/1 /proc/self/fd//1; do
  group_case convert "descriptor-written-through $name" t_convert_descriptor "$name"
done
group_case convert standard-input t_convert_standard_input
for way in dash dev-stdin fifo; do
  group_case convert "one-read-check $way" t_one_read_check "$way"
  group_case convert "one-read-convert $way --source=always" t_one_read_convert "$way" always
  group_case convert "one-read-convert $way at-a-terminal" t_one_read_convert "$way" terminal
done
group_case convert one-read-slow-fifo-at-a-terminal t_one_read_slow_fifo
group_case convert "opened-once --source=always" t_opened_once --source=always
group_case convert "opened-once --json" t_opened_once --json
group_case convert "opened-once -o" t_opened_once --source=always -o out.bin
group_case convert permission-bits-kept t_convert_permissions
# TABLE and OUT swapped: a binary image named as the table gives one
# warning that says so, status 1, and OUT is not written.
t_convert_swapped() {
  python3 -c 'import sys; sys.stdout.buffer.write(b"\x7fELF\x01\x01\x01" + bytes(9) + b"\x1a" + bytes((i * 37 + 11) % 256 for i in range(3000)))' >image.bin
  run_tool -q -o image.hex image.bin
  expect_status 1
  expect_stderr_empty
  expect_stdout "image.bin:1:1: warning: the table looks binary, not text: 366 of its first 2945 bytes are NULs or control bytes; are TABLE and OUT swapped? [binary]" \
    "image.bin: 0 bytes, 1 warning, 0 notes"
  expect_listing image.bin
}

group_case convert interrupted t_convert_interrupted
group_case convert swapped-arguments t_convert_swapped
group_case convert interrupted-while-writing t_convert_interrupted_writing

# -------------------------------------------------------------------- fix --
# --fix and --diff: the fixed text and the bytes hextab then gives, the diff
# through patch and git apply giving what --fix writes, a table with nothing
# to fix left alone, failures that leave the table as it was; and the
# terminal form (--source, --color).

# t_fix_case TABLE FIXED BYTES : printf formats of the table and of its
# fixed text, and the hex of what hextab gives for the fixed table.
t_fix_case() {
  printf "$1" >t.hex
  printf "$2" >"$CAP/expected"
  run_tool -q --fix t.hex
  same_bytes t.hex "$CAP/expected" "the fixed table"
  "${CONVERTER[@]}" t.hex out.bin </dev/null || fail "hextab failed on the fixed table"
  [ "$(od -An -tx1 -v out.bin | tr -d ' \n' | tr a-f A-F)" = "$(echo "$3" | tr -d ' ')" ] ||
    fail "hextab gives $(od -An -tx1 -v out.bin | tr -d '\n'), expected $3"
  expect_listing out.bin t.hex
}

# UTF-16 of ASCII whose first line is one character, in either byte order,
# with LF or CR LF line ends and with or without a byte order mark: the
# check warns that it is UTF-16, and --fix makes it the ASCII text.
t_fix_utf16_short_first_line() {
  local table text
  for table in 'A\000\n\000A\000B\000\n\000|A\nAB\n' \
    '\376\377\000A\000\r\000\n\000A\000B\000\r\000\n|A\r\nAB\r\n'; do
    text=${table#*|}
    printf "${table%%|*}" >t.hex
    run_tool -q t.hex
    expect_status 1
    grep -q '^t.hex:1:1: warning: the table is UTF-16 .*\[utf-16\]' "$CAP/stdout" ||
      fail "no UTF-16 warning: $(head -c 300 "$CAP/stdout")"
    run_tool -q --fix t.hex
    printf "$text" >"$CAP/expected"
    same_bytes t.hex "$CAP/expected" "the fixed table"
  done
  expect_listing t.hex
}

# Every fix in the one-line form, then what remains, then the summary; the
# status says whether a warning remains; -q shows only the warnings.
t_fix_messages() {
  printf '23 11 0c 03\n0a1b2c ABC\nAB,CD,\n' >t.hex
  run_tool --fix t.hex
  expect_status 1
  expect_stderr_empty
  expect_stdout "t.hex:1:7: fixed: '0c' -> '0C' [lower-case]" \
    "t.hex:2:1: fixed: '0a1b2c' -> '0A 1B 2C' [lower-case]" \
    "t.hex:3:1: fixed: 'AB,CD,' -> 'AB CD' [comma]" \
    "t.hex:2:10: warning: 'ABC' gives no byte: in a run of 3 digits a third digit drops the pair and begins nothing (no fix: an odd number of digits: which one stands alone is not known) [digit-run]" \
    "t.hex: 9 bytes, 1 warning, 0 notes"
  printf '0c\nABC\n' >t.hex
  run_tool -q --fix t.hex
  expect_status 1
  expect_stdout "t.hex:2:1: warning: 'ABC' gives no byte: in a run of 3 digits a third digit drops the pair and begins nothing (no fix: an odd number of digits: which one stands alone is not known) [digit-run]" \
    "t.hex: 1 byte, 1 warning, 0 notes"
  printf '0c\n' >t.hex
  run_tool -q --fix t.hex
  expect_status 0
  expect_stdout_empty
  [ "$(cat t.hex)" = 0C ] || fail "t.hex holds $(cat t.hex)"
}

# run_tool_on INPUT ARG... : run_tool with the file INPUT on standard input.
run_tool_on() {
  local input=$1
  shift
  "${HEXTAB[@]}" "$@" <"$input" >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
}

# --fix -, a filter: standard input fixed onto standard output, as raw bytes
# (CR LF, a Ctrl-Z, UTF-16 too), with the report on standard error: the same
# bytes, status and report as --fix of the same table in a file, but that a
# table --fix keeps as it is comes out as it went in.
t_fix_standard_input() {
  local table
  for table in 'ab 0c\nAB,CD\n' 'AB CD\n' 'AB G1\n' 'ab\r\n0a1b2c\r\n' 'ab\032zz' '' \
    'int x = 0x0a;\n' 'a\000b\000\n\000' '\377\376a\000b\000\r\000\n\000'; do
    printf "$table" >t.hex
    cp t.hex in.hex
    run_tool --fix t.hex
    local file_status=$STATUS
    sed 's/^t\.hex:/-:/' "$CAP/stdout" >"$CAP/expected"
    cp "$CAP/stderr" file.err
    run_tool_on in.hex --fix -
    [ "$STATUS" = "$file_status" ] || fail "'$table': status $STATUS, --fix of a file gives $file_status"
    same_bytes "$CAP/stdout" t.hex "'$table': standard output"
    sed 's/^hextab-check: t\.hex:/hextab-check: -:/' file.err >>"$CAP/expected"
    # The lines of standard error: the file's line about a table it keeps
    # (if any) comes first, then the report.
    sort "$CAP/stderr" >got.sorted
    sort "$CAP/expected" >want.sorted
    same_bytes got.sorted want.sorted "'$table': the report on standard error"
  done
  printf 'ab 0c\n' >in.hex
  run_tool_on in.hex -q --fix -
  expect_status 0
  expect_stderr_empty
  [ "$(cat "$CAP/stdout")" = "AB 0C" ] || fail "quiet: $(cat "$CAP/stdout")"
}

# --stdin-filename NAME: standard input goes by NAME in every report, with
# -o, --fix - and --diff, and takes the configuration that NAME would, from
# NAME's folder and its [[per-file]] globs.
t_stdin_filename() {
  mkdir -p tables/spd
  printf 'ignore = ["no-final-line-feed"]\n[[per-file]]\nfiles = ["spd/*.hex"]\nexpect-bytes = 3\n' \
    >tables/hextab.toml
  printf 'ignore = ["lower-case"]\n' >hextab.toml
  printf 'AB 0c\nCD' >in.hex
  run_tool_on in.hex --stdin-filename tables/spd/a.hex
  expect_status 1
  expect_stdout "tables/spd/a.hex:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" \
    "tables/spd/a.hex:1:1: warning: the table gives 2 bytes, not the 3 expected [expect-bytes]" \
    "tables/spd/a.hex: 2 bytes, 2 warnings, 0 notes, 1 fixable with --fix"
  run_tool_on in.hex --stdin-filename=tables/b.hex -
  expect_status 1
  expect_stdout "tables/b.hex:1:4: warning: '0c' gives no byte: lower case is not a digit [lower-case]" \
    "tables/b.hex: 2 bytes, 1 warning, 0 notes, 1 fixable with --fix"
  # Without the option, standard input takes the current folder's.
  run_tool_on in.hex -
  expect_status 0
  expect_stdout "-:2:3: note: the last line has no line feed: hextab still gives its last byte, CD, but tools that need a line end after every pair drop it [no-final-line-feed]" \
    "-: 2 bytes, 0 warnings, 1 note"
  run_tool_on in.hex --json --stdin-filename tables/b.hex
  grep -q '^{"type":"finding","table":"tables/b.hex","line":1,"column":4,' "$CAP/stdout" ||
    fail "JSON: $(cat "$CAP/stdout")"
  run_tool_on in.hex --format=sarif --stdin-filename tables/b.hex
  grep -q '"artifactLocation":{"uri":"tables/b.hex"}' "$CAP/stdout" || fail "SARIF: $(cat "$CAP/stdout")"
  run_tool_on in.hex --format=github --stdin-filename tables/b.hex
  grep -q '^::warning file=tables/b.hex,line=1,col=4,' "$CAP/stdout" || fail "GitHub: $(cat "$CAP/stdout")"
  printf 'AB CD EF\n' >clean.hex
  run_tool_on clean.hex -q -o out.bin --stdin-filename tables/spd/a.hex
  expect_status 0
  [ "$(od -An -tx1 out.bin | tr -d ' \n')" = abcdef ] || fail "out.bin"
  run_tool_on in.hex -q -o out.bin --stdin-filename tables/spd/a.hex
  expect_status 1
  [ "$(od -An -tx1 out.bin | tr -d ' \n')" = abcdef ] || fail "out.bin changed"
  run_tool_on in.hex --fix - --stdin-filename tables/spd/a.hex
  expect_status 0
  [ "$(cat "$CAP/stdout")" = "$(printf 'AB 0C\nCD')" ] || fail "--fix -: $(cat "$CAP/stdout")"
  grep -qx "tables/spd/a.hex:1:4: fixed: '0c' -> '0C' \[lower-case\]" <(tr -d '\r' <"$CAP/stderr") ||
    fail "--fix -: $(cat "$CAP/stderr")"
  # --fix - takes NAME's settings: its words' order here.
  printf '[[per-file]]\nfiles = ["mem/*.mem"]\nwords = "little"\n' >hextab.toml
  printf '12345678\n' >word.hex
  run_tool_on word.hex --fix - --stdin-filename mem/a.mem
  expect_status 0
  [ "$(cat "$CAP/stdout")" = "78 56 34 12" ] || fail "--fix - of mem/a.mem: $(cat "$CAP/stdout")"
  # The diff names NAME and applies to it.
  cp in.hex tables/spd/a.hex
  run_tool_on in.hex --diff --stdin-filename tables/spd/a.hex
  expect_status 1
  grep -qx -- '--- a/tables/spd/a.hex' "$CAP/stdout" || fail "diff: $(cat "$CAP/stdout")"
  (cd tables/.. && patch -s -p1 <"$CAP/stdout") || fail "the diff does not apply"
  [ "$(cat tables/spd/a.hex)" = "$(printf 'AB 0C\nCD')" ] || fail "patched: $(cat tables/spd/a.hex)"
}

# Nothing to fix: the same file, never rewritten (same inode, same
# modification time), whether it is clean or its warnings have no fix.
t_fix_nothing() {
  printf 'AB CD\n' >clean.hex
  printf 'AB ABC\n' >dirty.hex
  touch -d '2001-02-03 04:05:06' clean.hex dirty.hex
  local before
  before=$(stat -c '%i %Y' clean.hex dirty.hex)
  run_tool --fix clean.hex dirty.hex
  expect_status 1
  expect_stdout "clean.hex: 2 bytes, 0 warnings, 0 notes" \
    "dirty.hex:1:4: warning: 'ABC' gives no byte: in a run of 3 digits a third digit drops the pair and begins nothing (no fix: an odd number of digits: which one stands alone is not known) [digit-run]" \
    "dirty.hex: 1 byte, 1 warning, 0 notes" "2 tables, 1 with findings: 1 warning"
  [ "$(stat -c '%i %Y' clean.hex dirty.hex)" = "$before" ] || fail "a table was rewritten"
  expect_listing clean.hex dirty.hex
}

# A table that cannot be read or replaced: status 2, its line, the table as
# it was and nothing left beside it.
t_fix_fails() {
  printf 'ab\n' >t.hex
  local -a before=()
  local expected name=t.hex
  case $1 in
    missing) name=missing.hex expected="No such file or directory" ;;
    folder) mkdir folder; name=folder expected=$no_include_line ;;
    read-only-folder)
      posix_only "permission bits are POSIX"
      [ "$(id -u)" -ne 0 ] || skip "root may write into any folder"
      mkdir locked && printf 'ab\n' >locked/t.hex && chmod 555 locked
      name=locked/t.hex expected="Permission denied" ;;
    *)  # SYSCALL:ERROR[:when=N]: that call fails, by strace's fault injection
      fault_injected "$1" ;;
  esac
  "${before[@]}" "${HEXTAB[@]}" --fix "$name" >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 2
  expect_stdout_empty  # no fix is said to be made
  if [ "$PLATFORM" = posix ]; then
    expect_stderr "hextab-check: $name: $expected"
  else
    grep -q "^hextab-check: $name: .*[^ ]" "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  fi
  [ "$(cat t.hex)" = ab ] || fail "t.hex was changed"
  case $name in
    folder) expect_listing folder t.hex ;;
    locked/t.hex)
      [ "$(cat locked/t.hex)" = ab ] || fail "locked/t.hex was changed"
      chmod 755 locked
      expect_listing_in locked t.hex
      expect_listing locked t.hex ;;
    *) expect_listing t.hex ;;
  esac
}

# With --json a finding that a fix mends carries it: a word's span and
# text, a wrap of its line, a UTF-16 table's change of encoding.
t_json_fixes() {
  python3 -c 'print("AB 0c\n " + " ".join("%02X" % i for i in range(40)))' >t.hex
  printf '\377\376a\000b\000\n\000' >u.hex
  printf '\377\376a\000\351\000\n\000' >v.hex
  run_tool --json t.hex u.hex v.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
fixes = [(o["table"], o["line"], o["column"], o.get("fix") or o.get("no_fix")) for o in objects if o["type"] == "finding"]
wrapped = " " + " ".join("%02X" % i for i in range(32)) + "\n" + " ".join("%02X" % i for i in range(32, 40))
assert fixes == [
    ("t.hex", 1, 4, {"column": 4, "length": 2, "text": "0C"}),
    ("t.hex", 2, 98, {"wrap": {"column": 1, "length": 120, "text": wrapped}}),
    ("t.hex", 2, 99, None),
    ("u.hex", 1, 1, {"encoding": {"from": "UTF-16LE", "to": "ASCII"}}),
    ("v.hex", 1, 1, "the table is not UTF-16 of ASCII characters alone, within 8 MiB"),
], fixes
PY
  # The same from standard input, which is read once.
  "${HEXTAB[@]}" --json - <u.hex >"$CAP/stdout" 2>"$CAP/stderr"
  grep -q '^{"type":"finding","table":"-",.*"fix":{"encoding":{"from":"UTF-16LE","to":"ASCII"}}}' "$CAP/stdout" ||
    fail "no change of encoding from standard input: $(cat "$CAP/stdout")"
  "${HEXTAB[@]}" --json - <t.hex >"$CAP/stdout" 2>"$CAP/stderr"
  grep -q '"fix":{"wrap":{"column":1,"length":120' "$CAP/stdout" ||
    fail "no wrap from standard input: $(cat "$CAP/stdout")"
}

# A $readmemh file of 32-bit words: not split by default, and the finding
# says why and names the option; --words=little and --words=big split each
# run of 4, 8 or 16 digits in that order, the other runs as written.
t_fix_words() {
  printf '00000297\n02028293\n0a1b2c\n' >t.hex
  cp t.hex before.hex
  run_tool --json t.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
findings = [(o["line"], o.get("fix"), o.get("no_fix")) for o in objects if o["type"] == "finding"]
word = ("a run of 8 digits may be a 32-bit word, whose byte order the text does not say: "
        "--words=little or --words=big splits it")
assert findings == [
    (1, None, word),
    (2, None, word),
    (3, {"column": 1, "length": 6, "text": "0A 1B 2C"}, None),
], findings
PY
  run_tool -q --fix t.hex
  expect_status 1
  [ "$(cat t.hex)" = "$(printf '00000297\n02028293\n0A 1B 2C')" ] || fail "t.hex: $(cat t.hex)"
  cp before.hex t.hex
  run_tool -q --fix --words=little t.hex
  expect_status 0
  [ "$(cat t.hex)" = "$(printf '97 02 00 00\n93 82 02 02\n0A 1B 2C')" ] || fail "little: $(cat t.hex)"
  run_tool -q -o out.bin --expect-bytes=11 t.hex
  expect_status 0
  [ "$(od -An -tx1 -v out.bin | tr -d ' \n')" = 97020000938202020a1b2c ] || fail "out.bin"
  cp before.hex t.hex
  run_tool --diff --words=big t.hex
  expect_status 1
  grep -qx '+00 00 02 97' "$CAP/stdout" || fail "big: $(cat "$CAP/stdout")"
  run_tool --words=middle t.hex
  expect_status 2
  expect_stderr "hextab-check: bad value 'middle' for --words: give little or big (see hextab-check --help)"
  rm before.hex
  expect_listing out.bin t.hex
}

# A word written with 0x or 0X, as C writes one: split under --words as the
# same run without it, the same by --fix, --diff and the JSON fix; without
# --words its finding says how many digits it has, not counting the prefix.
t_fix_words_with_prefix() {
  printf '0x12345678\n0X1234 0xab\n12345678\n' >t.hex
  cp t.hex before.hex
  run_tool --json t.hex
  expect_status 1
  grep -q '"column":1,.*"no_fix":"a run of 8 digits may be a 32-bit word' "$CAP/stdout" ||
    fail "JSON output: $(cat "$CAP/stdout")"
  run_tool --json --words=little t.hex
  expect_status 1
  grep -q '"line":1,"column":1,.*"fix":{"column":1,"length":10,"text":"78 56 34 12"}' "$CAP/stdout" ||
    fail "JSON output: $(cat "$CAP/stdout")"
  grep -q '"line":2,"column":1,.*"fix":{"column":1,"length":6,"text":"34 12"}' "$CAP/stdout" ||
    fail "JSON output: $(cat "$CAP/stdout")"
  run_tool --diff --words=little t.hex
  expect_status 1
  [ "$(grep '^+[^+]' "$CAP/stdout")" = "$(printf '+78 56 34 12\n+34 12 0xAB\n+78 56 34 12')" ] ||
    fail "diff: $(cat "$CAP/stdout")"
  run_tool -q --fix --words=big t.hex
  expect_status 0
  [ "$(cat t.hex)" = "$(printf '12 34 56 78\n12 34 0xAB\n12 34 56 78')" ] || fail "big: $(cat t.hex)"
  rm before.hex
}

# A one-line table of 2.4 MB loses pairs to the cut, and is longer than the
# fixer holds: no fix is shown for it, the findings say why, and --fix
# leaves it as it is.
t_fix_line_too_long() {
  python3 -c 'print(" " + " ".join(["AB"] * 800000))' >t.hex
  cp t.hex before.hex
  run_tool --json t.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(head -c 600 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
cuts = [o for o in objects if o["type"] == "finding" and o["code"] == "cut-at-99"]
assert cuts and all("fix" not in o for o in cuts), str(cuts[:1])[:400]
assert all(o["no_fix"] == "the line is longer than 1 MiB, more than the fixer holds" for o in cuts), str(cuts[:1])[:400]
PY
  run_tool -q --fix t.hex
  expect_status 1
  cmp -s t.hex before.hex || fail "t.hex was changed"
  rm before.hex
  expect_listing t.hex
}

# Only table text is fixed: a C source and a Markdown note are no tables,
# and --fix and --diff leave them as they are, saying so in one line that
# names the first line that is not table text or the line of code; a table
# beside them is fixed. A line of prose in a table keeps its text and says
# why; a C array line of its own is code.
t_fix_not_a_table() {
  printf '#include <stdint.h>\n\nint mask = 0xff; /* 0xab */\nconst char *s = "de ad be ef";\nstatic const uint8_t t[] = {\n  0x78, 0xb6,\n};\n' >main.c
  printf '# Notes\n\nThe mask is ff, then ab cd.\nSee de ad be ef.\n' >notes.md
  printf 'ab cd\n' >t.hex
  cp main.c main.before && cp notes.md notes.before
  run_tool --diff main.c notes.md t.hex
  expect_status 1
  expect_stderr "hextab-check: main.c: not fixed: line 1 is C code (a preprocessor line), so this is no table$NL""hextab-check: notes.md: not fixed: most lines are not table text, so this is no table (line 3 is the first such)"
  ! grep -q 'main.c\|notes.md' "$CAP/stdout" || fail "a diff of a file that is no table"
  grep -qx '+AB CD' "$CAP/stdout" || fail "no diff of t.hex: $(cat "$CAP/stdout")"
  run_tool -q --fix main.c notes.md t.hex
  expect_status 1
  grep -q '^hextab-check: main.c: not fixed: line 1 is C code' "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  grep -q '^hextab-check: notes.md: not fixed: most lines are not table text' "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  cmp -s main.c main.before || fail "main.c was changed"
  cmp -s notes.md notes.before || fail "notes.md was changed"
  [ "$(cat t.hex)" = "AB CD" ] || fail "t.hex: $(cat t.hex)"
  python3 -c 'print("bytes: " + ", ".join("0x%02X" % (0x78 + i % 60) for i in range(200)) + ", 0xB6")' >prose.hex
  python3 -c 'print("{ " + ", ".join("0x%02X" % (0x78 + i % 60) for i in range(200)) + ", 0xB6 };")' >array.hex
  run_tool --json prose.hex array.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(head -c 600 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
findings = [o for o in objects if o["type"] == "finding" and o["table"] == "prose.hex"]
assert findings and all("fix" not in o for o in findings), findings[:2]
commas = [o for o in findings if o["code"] == "comma"]
assert commas and all(o["no_fix"] == "the line holds 'bytes:', which is not a hex word" for o in commas), commas[:2]
assert all("no_fix" not in o for o in findings if o["code"] == "other-byte"), findings[:2]
array = [o for o in objects if o.get("table") == "array.hex"]
assert [(o["type"], o.get("code"), o.get("line"), o.get("column")) for o in array] == [
    ("finding", "no-table", 1, 1), ("summary", None, None, None)], array
assert array[1]["fixable"] == 0 and array[1]["warnings"] == 1, array
PY
  rm main.before notes.before
  expect_listing array.hex main.c notes.md prose.hex t.hex
}

# A C source that --fix refuses as no table: the check says so once, at its
# first line that is not table text, counts no fix as fixable, shows none in
# any format, and --fix --all prints no fix that it did not write.
t_no_table_check() {
  printf '/* Registers */\n#include <stdint.h>\n\nstatic const uint8_t regs[] = {\n0x0A,\n0x0b,\n};\nint count = 2;\n' >regs.c
  cp regs.c before.c
  run_tool regs.c
  expect_status 1
  expect_stdout "regs.c:1:1: warning: line 1 is C code (a /* */ comment), so this is no table: its words are not checked one by one, and --fix leaves it as it is [no-table]" \
    "regs.c: 0 bytes, 1 warning, 0 notes"
  run_tool --json regs.c
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
assert [(o["type"], o.get("kind"), o.get("code")) for o in objects] == [
    ("finding", "no_table", "no-table"), ("summary", None, None)], objects
assert all("fix" not in o and "no_fix" not in o for o in objects), objects
assert objects[1]["fixable"] == 0, objects
PY
  run_tool --format=sarif regs.c
  expect_status 1
  python3 - "$CAP/stdout" <<'PY' || fail "SARIF: $(head -c 600 "$CAP/stdout")"
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
results = run["results"]
assert [r["ruleId"] for r in results] == ["no-table"], results
assert all("fixes" not in r for r in results), results
assert "no-table" in [rule["id"] for rule in run["tool"]["driver"]["rules"]]
PY
  # The fixes that JSON shows, applied by hand, give what --fix writes.
  run_tool --json --all regs.c
  python3 - "$CAP/stdout" regs.c >by-hand.c <<'PY' || fail "JSON fixes: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
lines = open(sys.argv[2], "rb").read().split(b"\n")
fixes = sorted({(o["line"], o["fix"]["column"], o["fix"]["length"], o["fix"]["text"])
                for o in objects if o["type"] == "finding" and "fix" in o}, reverse=True)
for line, column, length, text in fixes:
    old = lines[line - 1]
    lines[line - 1] = old[:column - 1] + text.encode() + old[column - 1 + length:]
sys.stdout.buffer.write(b"\n".join(lines))
PY
  run_tool --fix --all regs.c
  expect_status 1
  expect_stderr "hextab-check: regs.c: not fixed: line 1 is C code (a /* */ comment), so this is no table"
  cmp -s regs.c by-hand.c || fail "the JSON fixes applied by hand give: $(cat by-hand.c)"
  rm by-hand.c
  ! grep -q 'fixed:' "$CAP/stdout" || fail "a fix said to be made: $(cat "$CAP/stdout")"
  stdout_lines | grep -qx 'regs.c: 0 bytes, 1 warning, 0 notes' || fail "stdout: $(cat "$CAP/stdout")"
  cmp -s regs.c before.c || fail "regs.c was changed"
  rm before.c
  expect_listing regs.c
}

# A C header with a byte array passes for a table by most of its lines, but
# its lines of code make it none: --fix and --diff leave it as it is.
t_no_table_header() {
  {
    printf '/* hdr */\n#include <stdint.h>\nconst uint8_t h[] = {\n'
    for i in 1 2 3 4 5 6 7 8; do printf '  0x44, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x3%s,\n' "$i"; done
    printf '};\n'
  } >h.h
  cp h.h before.h
  touch -d '2001-02-03 04:05:06' h.h
  local before
  before=$(stat -c '%i %Y' h.h)
  run_tool -q --fix h.h
  expect_status 1
  expect_stderr "hextab-check: h.h: not fixed: line 1 is C code (a /* */ comment), so this is no table"
  cmp -s h.h before.h || fail "h.h was changed: $(head -5 h.h)"
  [ "$(stat -c '%i %Y' h.h)" = "$before" ] || fail "h.h was rewritten"
  run_tool --diff h.h
  expect_status 0
  expect_stdout_empty
  expect_stderr "hextab-check: h.h: not fixed: line 1 is C code (a /* */ comment), so this is no table"
  rm before.h
  expect_listing h.h
}

# A file that is no table and has nothing a fix would mend: --fix and --diff
# say the same line of it; --diff, with no change, exits 0, and --fix 1 for
# the no-table warning that remains.
t_no_table_nothing_to_fix() {
  printf 'int x = 1;\nint y = 2;\n' >x.c
  cp x.c before.c
  local refused="hextab-check: x.c: not fixed: line 1 is C code (an assignment), so this is no table"
  run_tool --diff x.c
  expect_status 0
  expect_stdout_empty
  expect_stderr "$refused"
  run_tool -q --fix x.c
  expect_status 1
  expect_stderr "$refused"
  expect_stdout "x.c:1:1: warning: line 1 is C code (an assignment), so this is no table: its words are not checked one by one, and --fix leaves it as it is [no-table]" \
    "x.c: 0 bytes, 1 warning, 0 notes"
  cmp -s x.c before.c || fail "x.c was changed"
  rm before.c
  expect_listing x.c
}

# A read that fails at any point of --fix, even with -q: status 2 and its
# line with the table as it was, or, after the table was replaced, a line
# that says it was fixed; no run says nothing of a failure. (The check after
# a fix is made of the bytes as they are written, so no read comes after
# the table is replaced: a late read to fail is one that never happens.)
t_fix_read_fails() {
  python3 -c 'print("ab 0c\n" * 50000, end="")' >t.hex
  cp t.hex before.hex
  python3 -c 'print("AB 0C\n" * 50000, end="")' >fixed.hex
  fault_injected "read:error=EIO:when=$1"
  "${before[@]}" "${HEXTAB[@]}" -q --fix t.hex >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_stdout_empty
  if [ "$STATUS" -eq 2 ] && cmp -s t.hex before.hex; then
    expect_stderr "hextab-check: t.hex: $expected"
  elif [ "$STATUS" -eq 2 ]; then
    cmp -s t.hex fixed.hex || fail "t.hex is neither the table nor its fix"
    expect_stderr "hextab-check: t.hex: fixed, but not checked again: $expected"
  else
    expect_status 0
    expect_stderr_empty
    cmp -s t.hex fixed.hex || fail "t.hex was not fixed"
  fi
}

# A name that leads to a descriptor of the process is not the table's own
# name: refused, status 2, the file behind it as it was.
t_fix_descriptor() {
  posix_only "descriptor names are POSIX"
  printf 'ab\n' >t.hex
  local name
  case $1 in
    stdin-read-write) name=/dev/stdin ;;
    fd-3) name=/dev/fd/3 ;;
    proc-self-fd-3) name=/proc/self/fd/3 ;;
    stdout-appended) name=/dev/stdout ;;
    doubled-slashes) name=//dev/fd/./3 ;;
    link-to-fd-folder) ln -s /dev/fd fds; name=fds/3 ;;
    thread-self) name=/proc/thread-self/fd//3 ;;
  esac
  case $1 in
    stdin-read-write) "${HEXTAB[@]}" --fix "$name" 0<>t.hex >"$CAP/stdout" 2>"$CAP/stderr" ;;
    stdout-appended) "${HEXTAB[@]}" --fix "$name" </dev/null >>t.hex 2>"$CAP/stderr" ;;
    *) "${HEXTAB[@]}" --fix "$name" 3<>t.hex </dev/null >"$CAP/stdout" 2>"$CAP/stderr" ;;
  esac
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: $name: names a descriptor of this process, not a file: name the file itself"
  [ "$(cat t.hex)" = ab ] || fail "t.hex was changed: $(od -c t.hex | head -3)"
}

# --fix and --diff of a table with findings open its name once: the passes
# after the first read it again from its start.
t_fix_opens_once() {
  python3 -c 'print("\n".join(["ab 0c"] + ["AB"] * 20 + ["0x1f,"] + ["ABC"]))' >t.hex
  cp t.hex before.hex
  local mode
  for mode in --diff --fix; do
    opens_of t.hex "${HEXTAB[@]}" "$mode" t.hex
    [ "$OPENS" = 1 ] || fail "$mode opened t.hex $OPENS times"
    expect_status 1
  done
  ! cmp -s t.hex before.hex || fail "--fix did not fix"
}

# --diff names each table as git does, from the current folder, so that
# git apply and patch -p1 take every one; a name that leads outside it is
# refused.
t_diff_names() {
  command -v git >/dev/null || skip "no git"
  mkdir sub
  for table in x.hex sub/y.hex z.hex abs.hex sub/w.hex; do printf 'AB\nab\n' >"$table"; done
  local -a names=(./x.hex sub//y.hex sub/../z.hex "$PWD/abs.hex")
  [ "$PLATFORM" = posix ] || { printf 'ab\n' >sub/m.hex; names+=('sub\m.hex'); }
  cp -r . ../before
  run_tool --diff "${names[@]}"
  expect_status 1
  expect_stderr_empty
  local headers
  headers=$(grep '^[-+][-+][-+] ' "$CAP/stdout" | tr '\n' ' ')
  local expected="--- a/x.hex +++ b/x.hex --- a/sub/y.hex +++ b/sub/y.hex --- a/z.hex +++ b/z.hex --- a/abs.hex +++ b/abs.hex "
  [ "$PLATFORM" = posix ] || expected+="--- a/sub/m.hex +++ b/sub/m.hex "
  [ "$headers" = "$expected" ] || fail "headers: $headers"
  cp "$CAP/stdout" ../names.diff
  (cd ../before && git apply ../names.diff) || fail "git apply refused the diff"
  run_tool -q --fix "${names[@]}"
  expect_status 0
  diff -r . ../before >/dev/null || fail "git apply gives other than --fix"
  printf 'ab\n' >sub/w.hex
  cd sub || fail "no sub"
  run_tool --diff ../sub/w.hex
  expect_status 1
  [ "$(head -n 1 "$CAP/stdout")" = "--- a/w.hex" ] || fail "../sub/w.hex from sub: $(head -n 1 "$CAP/stdout")"
  run_tool --diff w.hex ../x.hex
  expect_status 2
  expect_stderr "hextab-check: ../x.hex: outside the current folder, where neither patch -p1 nor git apply could apply its diff"
  [ "$(head -n 1 "$CAP/stdout")" = "--- a/w.hex" ] || fail "the table inside was not diffed"
}

# A UTF-16 table goes into the diff as a git binary patch: git apply makes
# what --fix makes of it, beside the text tables; patch -p1 refuses it.
t_diff_utf16() {
  command -v git >/dev/null || skip "no git"
  printf '\377\376a\000b\000 \0000\000c\000\r\000\n\000' >u16le.hex
  printf '\000A\000B\000\n\000c\000d\000\n' >u16be.hex
  printf 'ab\n' >text.hex
  mkdir by-git
  cp ./*.hex by-git/
  run_tool --diff u16le.hex text.hex u16be.hex
  expect_status 1
  expect_stderr_empty
  grep -q '^GIT binary patch$' "$CAP/stdout" || fail "no binary patch: $(head -c 300 "$CAP/stdout")"
  cp "$CAP/stdout" fixes.diff
  (cd by-git && git apply ../fixes.diff) || fail "git apply refused the diff"
  run_tool -q --fix u16le.hex text.hex u16be.hex
  expect_status 0
  for table in u16le.hex u16be.hex text.hex; do
    cmp -s "$table" "by-git/$table" || fail "git apply gives other than --fix for $table: $(od -c "by-git/$table" | head -3)"
  done
  if command -v patch >/dev/null; then
    mkdir by-patch
    printf '\377\376a\000\n\000' >by-patch/u16le.hex
    (cd by-patch && patch -p1 <../fixes.diff) >"$CAP/patch" 2>&1 && fail "patch -p1 took the binary patch"
  fi
  return 0
}

# A device or a pipe cannot be replaced, nor read twice for a diff:
# refused, status 2, nothing read twice or written.
t_fix_not_regular() {
  posix_only "devices and FIFOs are POSIX"
  run_tool --fix /dev/null
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: /dev/null: not a regular file, which --fix cannot replace"
  mkfifo t.fifo
  { printf 'ab\n' >t.fifo & } 2>/dev/null
  timeout 10 "${HEXTAB[@]}" --fix t.fifo >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: t.fifo: not a regular file, which --fix cannot replace"
  wait
  { printf 'ab\n' >t.fifo & } 2>/dev/null
  timeout 10 "${HEXTAB[@]}" --diff t.fifo >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: t.fifo: not a regular file, which --diff cannot read twice"
  wait
  expect_listing t.fifo
}

# One file is diffed once, under the first of the names that lead to it
# (./t.hex, sub/../t.hex, a hard link, a symbolic link), in the order of
# the first names: patch -p1 and git apply take the diff.
t_diff_one_file_once() {
  command -v patch >/dev/null || skip "no patch"
  command -v git >/dev/null || skip "no git"
  mkdir sub
  printf 'AB\nab\n' >t.hex
  printf 'cd\n' >u.hex
  ln t.hex linked.hex
  ln -s t.hex symbolic.hex
  mkdir by-patch by-git
  cp t.hex u.hex by-patch/ && cp t.hex u.hex by-git/
  run_tool --diff t.hex ./t.hex u.hex sub/../t.hex linked.hex symbolic.hex t.hex ./u.hex
  expect_status 1
  expect_stderr_empty
  local headers
  headers=$(grep '^[-+][-+][-+] ' "$CAP/stdout" | tr '\n' ' ')
  [ "$headers" = "--- a/t.hex +++ b/t.hex --- a/u.hex +++ b/u.hex " ] || fail "headers: $headers"
  cp "$CAP/stdout" fixes.diff
  (cd by-patch && patch -s -p1 <../fixes.diff) || fail "patch -p1 refused the diff"
  (cd by-git && git apply ../fixes.diff) || fail "git apply refused the diff"
  run_tool -q --fix t.hex u.hex
  expect_status 0
  for table in t.hex u.hex; do
    cmp -s "$table" "by-patch/$table" || fail "patch gives other than --fix for $table"
    cmp -s "$table" "by-git/$table" || fail "git apply gives other than --fix for $table"
  done
  rm fixes.diff
  rm -r by-patch by-git
  expect_listing linked.hex sub symbolic.hex t.hex u.hex
}

# A table named twice in --fix is fixed under its first name; under the
# second it is checked as the run left it, with nothing more to fix. Each
# gives the status of its check.
t_fix_named_twice() {
  printf 'ab\n' >t.hex
  run_tool --fix t.hex ./t.hex
  expect_status 0
  expect_stderr_empty
  expect_stdout "t.hex:1:1: fixed: 'ab' -> 'AB' [lower-case]" "t.hex: 1 byte, 0 warnings, 0 notes" \
    "./t.hex: 1 byte, 0 warnings, 0 notes" "2 tables, 0 with findings: 0 warnings"
  printf 'ab ABC\n' >t.hex
  run_tool -q --fix t.hex ./t.hex
  expect_status 1
  expect_stderr_empty
  local warning="1:4: warning: 'ABC' gives no byte: in a run of 3 digits a third digit drops the pair and begins nothing (no fix: an odd number of digits: which one stands alone is not known) [digit-run]"
  expect_stdout "t.hex:$warning" "t.hex: 1 byte, 1 warning, 0 notes" \
    "./t.hex:$warning" "./t.hex: 1 byte, 1 warning, 0 notes" "2 tables, 2 with findings: 2 warnings"
  [ "$(tr -d '\r' <t.hex)" = "AB ABC" ] || fail "t.hex holds $(cat t.hex)"
}

# t_fix_changed_meanwhile WAY : a table saved anew while --fix writes its
# fixed text is not replaced: what was saved stays, status 2, one line,
# nothing left beside it. The run is held there by its fix lines: with
# --all they go out as they come, to a pipe that is read only once the
# table has changed, and they are more than the pipe holds.
t_fix_changed_meanwhile() {
  python3 -c 'import sys; sys.stdout.write("ab cd\n" * 100000)' >t.hex
  mkfifo "$CAP/lines"
  "${HEXTAB[@]}" --fix --all t.hex >"$CAP/lines" 2>"$CAP/stderr" </dev/null &
  local tool=$! first
  exec 3<"$CAP/lines"
  # The first fix line: the table has been read once, and is being fixed.
  read -r -t 60 first <&3 || fail "no fix line came"
  case $1 in
    written-in-place) printf 'EF\n' >t.hex ;;
    replaced) printf 'EF\n' >saved.hex && mv saved.hex t.hex ;;
    removed) rm t.hex ;;
  esac
  cat <&3 >"$CAP/stdout"
  exec 3<&-
  wait "$tool"
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: t.hex: changed while it was fixed: left as it now is (run --fix again)"
  grep -q '^t.hex: .* bytes' "$CAP/stdout" && fail "a check was reported of a table not replaced"
  if [ "$1" = removed ]; then
    expect_listing
  else
    [ "$(tr -d '\r' <t.hex)" = EF ] || fail "t.hex holds $(head -c 40 t.hex | od -c | head -n 2)"
    expect_listing t.hex
  fi
}

# As root, the fixed table keeps its owner and group, and its permission
# bits, set-user-ID and set-group-ID too, which a change of owner clears;
# another user keeps the group when it is one of theirs, and else owns the
# fixed table as any file it makes, as before.
t_fix_keeps_owner() {
  posix_only "owners are POSIX"
  [ "$(id -u)" -eq 0 ] || skip "only root can give files to other owners"
  printf 'ab\n' >t.hex
  chown 12345:12346 t.hex
  chmod 6750 t.hex
  run_tool -q --fix t.hex
  expect_status 0
  [ "$(cat t.hex)" = AB ] || fail "t.hex was not fixed"
  [ "$(stat -c '%u:%g %a' t.hex)" = "12345:12346 6750" ] || fail "t.hex is $(stat -c '%u:%g %a' t.hex)"
  command -v setpriv >/dev/null || skip "no setpriv, to run as another user"
  # Another user, in a folder where all may write.
  chmod o+x "$ROOT" "$PWD/.."
  chmod 777 .
  local groups expected
  for groups in 12346 none; do
    printf 'ab\n' >t.hex
    chown 12345:12346 t.hex
    chmod 666 t.hex
    if [ "$groups" = none ]; then
      expected=23456:23456
      setpriv --reuid=23456 --regid=23456 --clear-groups "${HEXTAB[@]}" -q --fix t.hex </dev/null >"$CAP/stdout" 2>"$CAP/stderr"
    else
      expected=23456:12346
      setpriv --reuid=23456 --regid=23456 --groups="$groups" "${HEXTAB[@]}" -q --fix t.hex </dev/null >"$CAP/stdout" 2>"$CAP/stderr"
    fi
    STATUS=$?
    expect_status 0
    expect_stderr_empty
    [ "$(cat t.hex)" = AB ] || fail "t.hex was not fixed"
    [ "$(stat -c '%u:%g %a' t.hex)" = "$expected 666" ] || fail "groups $groups: t.hex is $(stat -c '%u:%g %a' t.hex), expected $expected 666"
  done
}

# As root, a fixed table that cannot keep its owner is not replaced: a
# table of its own user's would become root's, which they could not save.
t_fix_owner_fails() {
  posix_only "owners are POSIX"
  [ "$(id -u)" -eq 0 ] || skip "only root can give files to other owners"
  fault_injected fchown:error=EPERM
  printf 'ab\n' >t.hex
  chown 12345:12346 t.hex
  "${before[@]}" "${HEXTAB[@]}" -q --fix t.hex >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 2
  expect_stderr "hextab-check: t.hex: $expected"
  [ "$(cat t.hex)" = ab ] || fail "t.hex was changed"
  [ "$(stat -c '%u:%g' t.hex)" = "12345:12346" ] || fail "t.hex is $(stat -c '%u:%g' t.hex)"
  expect_listing t.hex
}

# --diff of many kinds of table, applied by patch -p1 and by git apply in
# copies of the folder, gives what --fix writes; --diff changes nothing and
# says by its status whether there is a change.
t_diff_applies() {
  command -v patch >/dev/null || skip "no patch"
  command -v git >/dev/null || skip "no git"
  mkdir tables
  printf '23 11 0c 03\r\nAB CD\r\n' >tables/crlf.hex
  printf 'AB\n0a1b2c' >'tables/no line end.hex'
  python3 -c 'print(" " + " ".join("%02X" % i for i in range(40)))' >tables/wrap.hex
  python3 -c 'print("\n".join(["AB CD"] * 20 + ["ab"] + ["AB"] * 8 + ["0x0c,"]))' >tables/hunks.hex
  printf 'AB CD\n' >tables/clean.hex
  cp -r tables before
  run_tool --diff tables/*.hex
  expect_status 1
  expect_stderr_empty
  cp "$CAP/stdout" fixes.diff
  diff -r before tables >/dev/null || fail "--diff changed a table"
  mkdir by-patch by-git
  cp -r tables by-patch/ && cp -r tables by-git/
  (cd by-patch && patch -s -p1 <../fixes.diff) || fail "patch -p1 refused the diff"
  (cd by-git && git apply ../fixes.diff) || fail "git apply refused the diff"
  run_tool -q --fix tables/*.hex
  expect_status 0
  diff -r tables by-patch/tables >/dev/null || fail "patch gives other than --fix"
  diff -r tables by-git/tables >/dev/null || fail "git apply gives other than --fix"
  run_tool --diff tables/*.hex
  expect_status 0
  expect_stdout_empty
}

# The source line, the caret and the fix-it, with a tab and a byte above
# 0x7F before the word: the caret under it as shown, the column the byte's.
t_source_always() {
  printf 'AB\t\304 0c\n' >t.hex
  run_tool --source=always t.hex
  expect_status 1
  expect_stdout "t.hex:1:1: warning: 'AB\\t\\xC4' gives no byte: a tab is not a separator (no fix: the line holds 'AB\\t\\xC4', which is not a hex word) [tab]" \
    '    1 | AB      \xC4 0c' \
    '      | ^~~~~~~~~~~~' \
    "t.hex:1:6: warning: '0c' gives no byte: lower case is not a digit (no fix: the line holds 'AB\\t\\xC4', which is not a hex word) [lower-case]" \
    '    1 | AB      \xC4 0c' \
    '      |              ^~' \
    "t.hex: 0 bytes, 2 warnings, 0 notes"
  printf 'AB\t\304\n0c\n' >t.hex
  run_tool --source=always t.hex
  expect_status 1
  expect_stdout "t.hex:1:1: warning: 'AB\\t\\xC4' gives no byte: a tab is not a separator (no fix: the line holds 'AB\\t\\xC4', which is not a hex word) [tab]" \
    '    1 | AB      \xC4' \
    '      | ^~~~~~~~~~~~' \
    "t.hex:2:1: warning: '0c' gives no byte: lower case is not a digit [lower-case] [fixable]" \
    '    2 | 0c' \
    '      | ^~' \
    '      | 0C' \
    "t.hex: 0 bytes, 2 warnings, 0 notes, 1 fixable with --fix"
}

# --color=always colours as gcc does; --color=never and a pipe do not.
t_color() {
  printf '0c\n' >t.hex
  local e=$'\033'
  run_tool --color=always --source=never t.hex
  expect_status 1
  expect_stdout "${e}[01m${e}[Kt.hex:1:1:${e}[m${e}[K ${e}[01;35m${e}[Kwarning:${e}[m${e}[K '0c' gives no byte: lower case is not a digit [${e}[01;35m${e}[Klower-case${e}[m${e}[K]" \
    "t.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix"
  run_tool --color=never --source=always t.hex
  ! grep -q "$e" "$CAP/stdout" || fail "colour under --color=never"
  NO_COLOR=1 run_tool t.hex
  expect_stdout "t.hex:1:1: warning: '0c' gives no byte: lower case is not a digit [lower-case]" \
    "t.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix"
  run_tool --color=sometimes t.hex
  expect_status 2
  expect_stderr "hextab-check: bad value 'sometimes' for --color: give auto, always or never (see hextab-check --help)"
  # Bare, --color and --source mean always, and the word after them is a table.
  run_tool --color t.hex --source=never
  expect_status 1
  expect_stdout "${e}[01m${e}[Kt.hex:1:1:${e}[m${e}[K ${e}[01;35m${e}[Kwarning:${e}[m${e}[K '0c' gives no byte: lower case is not a digit [${e}[01;35m${e}[Klower-case${e}[m${e}[K]" \
    "t.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix"
  run_tool --source t.hex --color=never
  expect_status 1
  expect_stdout "t.hex:1:1: warning: '0c' gives no byte: lower case is not a digit [lower-case] [fixable]" \
    '    1 | 0c' '      | ^~' '      | 0C' "t.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix"
}

# t_reader_stops MODE : a reader that stops after one line (head, a pager
# quit early) ends the report quietly: status 2 and nothing on stderr.
t_reader_stops() {
  python3 -c 'import sys; sys.stdout.write("ab cd\n" * 200000)' >t.hex
  local -a mode
  read -r -a mode <<<"$1"
  { "${HEXTAB[@]}" "${mode[@]}" t.hex 2>"$CAP/stderr" </dev/null; echo $? >"$CAP/status"; } | head -n 1 >"$CAP/stdout"
  STATUS=$(cat "$CAP/status")
  expect_status 2
  expect_stderr_empty
  [ "$(wc -l <"$CAP/stdout")" -eq 1 ] || fail "the reader got: $(cat "$CAP/stdout")"
}

# At a terminal (a pty): the source lines by default, in colour unless
# NO_COLOR is set or TERM is dumb; the first line the same either way.
t_terminal() {
  posix_only "a pty is POSIX"
  printf 'AB\t0c\n' >t.hex
  python3 - "${HEXTAB[@]}" t.hex <<'PY' || fail "at a terminal"
import os, pty, subprocess, sys

def run(*extra, stdout=None, **env):
    main, sub = pty.openpty()
    process = subprocess.Popen(sys.argv[1:2] + list(extra) + sys.argv[2:], stdin=subprocess.DEVNULL,
                               stdout=sub if stdout is None else stdout, stderr=sub,
                               env=dict(os.environ, **env))
    os.close(sub)
    out = b""
    while True:
        try:
            chunk = os.read(main, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    process.wait()
    os.close(main)
    return process.returncode, out.decode().replace("\r\n", "\n")

plain = ("t.hex:1:1: warning: 'AB\\t0c' gives no byte: a tab is not a separator [tab] [fixable]\n"
         "    1 | AB      0c\n"
         "      | ^~~~~~~~~~\n"
         "      | AB 0C\n"
         "t.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix\n")
status, out = run(TERM="dumb")
assert status == 1 and out == plain, (status, out)
status, out = run(TERM="xterm", NO_COLOR="1")
assert out == plain, out
status, out = run(TERM="xterm")
e = "\033"
assert out.startswith(f"{e}[01m{e}[Kt.hex:1:1:{e}[m{e}[K {e}[01;35m{e}[Kwarning:{e}[m{e}[K"), out
assert f"      | {e}[01;32m{e}[K^~~~~~~~~~{e}[m{e}[K\n" in out, out
# -o /dev/stdout: the report goes to standard error, a terminal here.
status, out = run("-o", "/dev/stdout", stdout=subprocess.DEVNULL, TERM="xterm")
assert status == 1 and out.startswith(f"{e}[01m{e}[Kt.hex:1:1:") and "    1 | AB      0c\n" in out, out
PY
}

# A fix may add line reads: a line of two runs, 97 characters, is 143 once
# split, and needs two. When that takes a table within hextab's 2,000,000
# past them, the table is kept as it is (its bytes, its modification time,
# nothing beside it), the run says so and its status is 1, and --diff shows
# no change for it. SHORT lines "00" and RUNS such lines: KEPT, FIXED
# (status 0), or FIXED-TOO-LONG when the table was already past the limit.
t_fix_limit() {
  local make_table='import sys
short, runs, fixed = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "fixed"
run64, run32 = "0a1b" * 16, "0a1b" * 8
if fixed:
    run64, run32 = " ".join(["0A 1B"] * 16), " ".join(["0A 1B"] * 8)
sys.stdout.write("00\n" * short + (run64 + " " + run32 + "\n") * runs)'
  python3 -c "$make_table" "$1" "$2" table >t.hex
  cp t.hex before.hex
  touch -d '2001-02-03 04:05:06' t.hex
  local before
  before=$(stat -c '%i %Y' t.hex)
  local refused="hextab-check: t.hex: not fixed: the fixed table would need more than 2,000,000 line reads, which hextab refuses"
  run_tool -q --fix t.hex
  case $3 in
    kept)
      expect_status 1
      expect_stderr "$refused"
      [ "$(grep -c '^t.hex:[0-9]*:[0-9]*: warning: ' "$CAP/stdout")" = $(($2 * 2)) ] || fail "stdout: $(head -3 "$CAP/stdout")"
      cmp -s t.hex before.hex || fail "t.hex was changed"
      [ "$(stat -c '%i %Y' t.hex)" = "$before" ] || fail "t.hex was rewritten"
      run_tool --diff t.hex
      expect_status 1
      expect_stdout_empty
      expect_stderr "$refused" ;;
    fixed | fixed-too-long)
      [ "$3" = fixed ] && expect_status 0 || expect_status 1
      expect_stderr_empty
      python3 -c "$make_table" "$1" "$2" fixed >expected.hex
      cmp -s t.hex expected.hex || fail "t.hex is not the fixed table"
      rm expected.hex ;;
  esac
  rm before.hex
  expect_listing t.hex
}

for fix_case in \
  'lower-case|23 11 0c 03\n|23 11 0C 03\n|23 11 0C 03' \
  'prefix-and-mixed-case|0x1f aB\n|0x1F AB\n|1F AB' \
  'xxd-p-runs|0a1b2c3d4e5f\n4e5f60\n|0A 1B 2C 3D 4E 5F\n4E 5F 60\n|0A 1B 2C 3D 4E 5F 4E 5F 60' \
  'words-stay|00000297\n02028293\n|00000297\n02028293\n|97 93' \
  'prose-line-stays|Byte mask: 0xff\nab cd\nef\n|Byte mask: 0xff\nAB CD\nEF\n|AB CD EF' \
  'c-source-is-no-table|int a = 0xff;\nab cd\nef\n|int a = 0xff;\nab cd\nef\n|' \
  'a-c-array|  0x0A, 0x1b,\n|  0x0A 0x1B\n|0A 1B' \
  'semicolons-and-tabs|ab;cd;\nEF\t01\n|AB CD\nEF 01\n|AB CD EF 01' \
  'crlf-kept|ab\r\n0c\r\n|AB\r\n0C\r\n|AB 0C' \
  'no-final-line-end|AB\n0c|AB\n0C|AB 0C' \
  'words-in-doubt-stay|abc 0d ABCDE\n|abc 0D ABCDE\n|0D DE' \
  'comments-stay|# 0a\nab\n|# 0a\nAB\n|AB' \
  'utf-16-of-ascii|\377\376a\000b\000\r\000\n\000|AB\r\n|AB'; do
  IFS='|' read -r what table fixed bytes <<<"$fix_case"
  group_case fix "$what" t_fix_case "$table" "$fixed" "$bytes"
done
group_case fix wrap-at-the-cut t_fix_case \
  " $(python3 -c 'print(" ".join("%02X" % i for i in range(40)))')\n" \
  " $(python3 -c 'print(" ".join("%02X" % i for i in range(32)))')\n$(python3 -c 'print(" ".join("%02X" % i for i in range(32, 40)))')\n" \
  "$(python3 -c 'print(" ".join("%02X" % i for i in range(40)))')"
group_case fix utf-16-short-first-line t_fix_utf16_short_first_line
group_case fix messages-and-status t_fix_messages
group_case fix standard-input t_fix_standard_input
group_case fix stdin-filename t_stdin_filename
group_case fix nothing-to-fix-not-rewritten t_fix_nothing
for way in missing folder read-only-folder openat:error=EACCES:when=2 write:error=EIO:when=1 \
  rename:error=EXDEV fchmod:error=EIO close:error=EIO:when=2; do
  group_case fix "fix-fails $way" t_fix_fails "$way"
done
for when in 1 2 3 4 5 6; do
  group_case fix "read fails: read $when" t_fix_read_fails "$when"
done
for spelling in stdin-read-write fd-3 proc-self-fd-3 stdout-appended doubled-slashes \
  link-to-fd-folder thread-self; do
  group_case fix "descriptor refused: $spelling" t_fix_descriptor "$spelling"
done
group_case fix "the table opened once" t_fix_opens_once
group_case fix diff-through-patch-and-git-apply t_diff_applies
group_case fix diff-names-as-git-writes-them t_diff_names
group_case fix diff-of-utf-16-as-a-binary-patch t_diff_utf16
group_case fix only-regular-files t_fix_not_regular
group_case fix diff-of-one-file-named-twice t_diff_one_file_once
group_case fix fix-of-one-file-named-twice t_fix_named_twice
for way in written-in-place replaced removed; do
  group_case fix "changed while it was fixed: $way" t_fix_changed_meanwhile "$way"
done
group_case fix owner-and-group-kept t_fix_keeps_owner
group_case fix owner-not-kept-not-replaced t_fix_owner_fails
group_case fix words-of-16-32-64-bits t_fix_words
group_case fix words-with-0x t_fix_words_with_prefix
group_case fix only-table-text t_fix_not_a_table
group_case fix no-table-checked-once t_no_table_check
group_case fix no-table-c-header t_no_table_header
group_case fix no-table-nothing-to-fix t_no_table_nothing_to_fix
group_case fix line-too-long-to-fix t_fix_line_too_long
group_case fix fixes-in-json t_json_fixes
group_case fix source-lines-and-caret t_source_always
group_case fix colour t_color
group_case fix "reader-stops-early --all" t_reader_stops --all
group_case fix "reader-stops-early --diff" t_reader_stops --diff
group_case fix at-a-terminal t_terminal
# 1,999,990 lines "00" and 9 of runs need 2,000,000 line reads, 2,000,009 fixed.
group_case fix "limit passed by the fix: kept" t_fix_limit 1999990 9 kept
group_case fix "limit reached by the fix: fixed" t_fix_limit 1999989 5 fixed
group_case fix "limit passed already: fixed" t_fix_limit 1999995 5 fixed-too-long

# ---------------------------------------------------------------- comments --
# Comments and addresses: a trailing comment is one finding; the unsafe
# fixes (a comment line that gives bytes, a trailing comment, an address
# line at its own offset deleted) are only offered, and made with
# --unsafe-fixes or hextab.toml's unsafe-fixes = true.

comments_table() {
  printf '@00000000\n0a 1b  // magic version 1.2\n0C 0D ; 0x13\n# 12\n# nothing\n0A,1B;\n@00000005\nEE # x\n' >t.hex
}

# Each marker: one finding at the comment's start, saying what it gives; the
# words before it judged as ever; any other address line says what to do.
t_trailing_comment_findings() {
  comments_table
  run_tool t.hex
  expect_status 1
  expect_stderr_empty
  expect_stdout "t.hex:1:1: warning: address line gives 1 byte, 00, from '@00000000': hextab has no addresses [address-line]" \
    "t.hex:2:1: warning: '0a' gives no byte: lower case is not a digit [lower-case]" \
    "t.hex:2:4: warning: '1b' gives no byte: lower case is not a digit [lower-case]" \
    "t.hex:2:8: warning: trailing comment: hextab has no comments, and its words give no byte [trailing-comment]" \
    "t.hex:3:7: warning: trailing comment gives 1 byte, 13, from '0x13': hextab has no comments [trailing-comment]" \
    "t.hex:4:3: warning: comment line gives 1 byte, 12, from '12': hextab has no comments [comment-line]" \
    "t.hex:6:1: warning: '0A,1B;' gives no byte: a comma is not a separator [comma]" \
    "t.hex:7:1: warning: address line gives 1 byte, 05, from '@00000005': hextab has no addresses (no fix: it is not where the bytes before it end (2): split the table here, or pad the bytes before it to the address (3 more)) [address-line]" \
    "t.hex:8:4: warning: trailing comment: hextab has no comments, and its words give no byte [trailing-comment]" \
    "t.hex: 7 bytes, 9 warnings, 0 notes, 3 fixable with --fix (5 more with --unsafe-fixes)"
}

# A vendor's table with a comment after every line's pairs stays a table:
# --fix fixes its lower case and keeps the comments, which remain warnings
# (those of versions 1.10 and up give a byte).
t_trailing_comments_fixed() {
  python3 -c 'print("\n".join("0a %02X  // magic version 1.%d" % (n, n) for n in range(40)))' >t.hex
  python3 -c 'print("\n".join("0A %02X  // magic version 1.%d" % (n, n) for n in range(40)))' >"$CAP/expected"
  run_tool -q --fix t.hex
  expect_status 1
  same_bytes t.hex "$CAP/expected" "the fixed table"
  [ "$(stdout_lines | tail -n 1)" = "t.hex: 110 bytes, 40 warnings, 0 notes, 40 fixable with --fix --unsafe-fixes" ] ||
    fail "summary: $(stdout_lines | tail -n 1)"
  ! grep -q 'no-table' "$CAP/stdout" || fail "called no table: $(head -n 2 "$CAP/stdout")"
}

# t_unsafe_fixes HOW : the fixes --fix makes and the diff that git apply and
# patch -p1 take, with the unsafe fixes asked for HOW (the option, the
# file's top key, its [[per-file]] section), or not (none).
t_unsafe_fixes() {
  command -v git >/dev/null || skip "no git"
  comments_table
  local -a options=(--isolated)
  local unsafe=yes
  case $1 in
    none) unsafe=no ;;
    option) options+=(--unsafe-fixes) ;;
    file) printf 'unsafe-fixes = true\n' >cfg.toml && options=(--config=cfg.toml) ;;
    per-file)
      printf 'unsafe-fixes = false\n[[per-file]]\nfiles = ["*.hex"]\nunsafe-fixes = true\n' >cfg.toml
      options=(--config=cfg.toml)
      ;;
  esac
  if [ "$unsafe" = yes ]; then
    printf '0A 1B\n0C 0D\n# nothing\n0A 1B\n@00000005\nEE\n' >"$CAP/expected"
  else
    printf '@00000000\n0A 1B  // magic version 1.2\n0C 0D ; 0x13\n# 12\n# nothing\n0A 1B\n@00000005\nEE # x\n' >"$CAP/expected"
  fi
  mkdir by-git by-patch
  cp t.hex by-git/ && cp t.hex by-patch/
  run_tool "${options[@]}" --diff t.hex
  expect_status 1
  cp "$CAP/stdout" fixes.diff
  (cd by-git && git apply ../fixes.diff) || fail "git apply refused the diff: $(cat fixes.diff)"
  (cd by-patch && patch -s -p1 <../fixes.diff) || fail "patch -p1 refused the diff: $(cat fixes.diff)"
  run_tool "${options[@]}" -q --fix t.hex
  expect_status 1
  same_bytes t.hex "$CAP/expected" "the fixed table"
  same_bytes by-git/t.hex "$CAP/expected" "the table git apply made"
  same_bytes by-patch/t.hex "$CAP/expected" "the table patch -p1 made"
}

# The unsafe fixes in --fix's lines: each deletion, and its code.
t_unsafe_fix_messages() {
  printf '@00000000\n0a // x\n# 12\n' >t.hex
  run_tool --unsafe-fixes --fix t.hex
  expect_status 0
  expect_stdout "t.hex:1:1: fixed: '@00000000' deleted [address-line]" \
    "t.hex:2:1: fixed: '0a' -> '0A' [lower-case]" \
    "t.hex:2:3: fixed: ' // x' deleted [trailing-comment]" \
    "t.hex:3:1: fixed: '# 12' deleted [comment-line]" \
    "t.hex: 1 byte, 0 warnings, 0 notes"
  printf '0A\n' >"$CAP/expected"
  same_bytes t.hex "$CAP/expected" "the fixed table"
}

# An address line that gives no byte ('@1000', '@0000e9f0' in lower case,
# '@2' of odd digits) is a warning too, at its first word: one at its own
# offset has the unsafe deletion, indented or not, and any other says where
# it stands; -o writes nothing for a table with one.
t_address_lines_without_bytes() {
  printf '@1000\n0A 1B\n@0000e9f0\n' >t.hex
  run_tool t.hex
  expect_status 1
  expect_stdout "t.hex:1:1: warning: address line gives no byte: hextab has no addresses (no fix: it is not where the bytes before it end (0): split the table here, or pad the bytes before it to the address (4096 more)) [address-line]" \
    "t.hex:3:1: warning: address line gives no byte: hextab has no addresses (no fix: it is not where the bytes before it end (2): split the table here, or pad the bytes before it to the address (59886 more)) [address-line]" \
    "t.hex: 2 bytes, 2 warnings, 0 notes"
  printf '@0\n0A 1B\n  @2\n@0000000c\nCD\n' >t.hex
  run_tool -q -o out.bin t.hex
  expect_status 1
  [ ! -e out.bin ] || fail "-o wrote a table with address lines"
  run_tool --unsafe-fixes --fix t.hex
  expect_status 1
  expect_stdout "t.hex:1:1: fixed: '@0' deleted [address-line]" \
    "t.hex:3:1: fixed: '  @2' deleted [address-line]" \
    "t.hex:2:1: warning: address line gives no byte: hextab has no addresses (no fix: it is not where the bytes before it end (2): split the table here, or pad the bytes before it to the address (10 more)) [address-line]" \
    "t.hex: 3 bytes, 1 warning, 0 notes"
  printf '0A 1B\n@0000000c\nCD\n' >"$CAP/expected"
  same_bytes t.hex "$CAP/expected" "the fixed table"
}

# At a terminal's form, a finding whose fix is unsafe says so where one that
# --fix makes says [fixable].
t_unsafe_fix_source() {
  printf '# 12\n0a // x\n' >t.hex
  run_tool --source=always t.hex
  expect_status 1
  expect_stdout "t.hex:1:3: warning: comment line gives 1 byte, 12, from '12': hextab has no comments [comment-line] [unsafe fix]" \
    "    1 | # 12" \
    "      |   ^~" \
    "t.hex:2:1: warning: '0a' gives no byte: lower case is not a digit [lower-case] [fixable]" \
    "    2 | 0a // x" \
    "      | ^~" \
    "      | 0A" \
    "t.hex:2:4: warning: trailing comment: hextab has no comments, and its words give no byte [trailing-comment] [unsafe fix]" \
    "    2 | 0a // x" \
    "      |    ^~~~" \
    "t.hex: 1 byte, 3 warnings, 0 notes, 1 fixable with --fix (2 more with --unsafe-fixes)"
}

# JSON and SARIF mark each unsafe fix, and no other; the summary counts
# them apart, or with the others under --unsafe-fixes.
t_unsafe_fixes_marked() {
  comments_table
  local unsafe
  for unsafe in "" --unsafe-fixes; do
    run_tool $unsafe --json t.hex
    expect_status 1
    python3 - "$CAP/stdout" "$unsafe" <<'EOF' || fail "${unsafe:-safe} JSON: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1])]
fixed = [(o["line"], o["code"], o["fix"]["column"], o["fix"]["length"], o["fix"].get("applicability"))
         for o in objects if o["type"] == "finding" and "fix" in o]
assert fixed == [(1, "address-line", 1, 10, "unsafe"), (2, "lower-case", 1, 2, None),
                 (2, "lower-case", 4, 2, None), (2, "trailing-comment", 6, 22, "unsafe"),
                 (3, "trailing-comment", 6, 7, "unsafe"), (4, "comment-line", 1, 5, "unsafe"),
                 (6, "comma", 1, 6, None), (8, "trailing-comment", 3, 4, "unsafe")], fixed
summary = objects[-1]
if sys.argv[2]:
    assert summary["fixable"] == 8 and "unsafe_fixable" not in summary, summary
else:
    assert summary["fixable"] == 3 and summary["unsafe_fixable"] == 5, summary
EOF
  done
  run_tool --format=sarif t.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'EOF' || fail "SARIF: $(head -c 600 "$CAP/stdout")"
import json, sys
results = json.load(open(sys.argv[1]))["runs"][0]["results"]
marked = []
for r in results:
    for fix in r.get("fixes", []):
        if fix.get("properties", {}).get("applicability") == "unsafe":
            region = fix["artifactChanges"][0]["replacements"][0]["deletedRegion"]
            marked.append((r["ruleId"], region["startLine"], region["startColumn"], region.get("endLine"), region["endColumn"]))
        else:
            assert "properties" not in fix, fix
assert marked == [("address-line", 1, 1, 2, 1), ("trailing-comment", 2, 6, None, 28),
                  ("trailing-comment", 3, 6, None, 13), ("comment-line", 4, 1, 5, 1),
                  ("trailing-comment", 8, 3, None, 7)], marked
# A trailing comment's region is the rest of its line.
regions = [r["locations"][0]["physicalLocation"]["region"] for r in results if r["ruleId"] == "trailing-comment"]
assert [(g["startLine"], g["startColumn"], g["endColumn"]) for g in regions] == [(2, 8, 28), (3, 7, 13), (8, 4, 7)], regions
EOF
}

# The total after several tables counts the unsafe fixes apart too, in
# text and in JSON, and with --unsafe-fixes among the others.
t_unsafe_fixes_total() {
  comments_table
  cp t.hex u.hex
  run_tool -q t.hex u.hex
  expect_status 1
  [ "$(stdout_lines | tail -n 1)" = "2 tables, 2 with findings: 18 warnings, 6 fixable with --fix (10 more with --unsafe-fixes)" ] ||
    fail "total: $(stdout_lines | tail -n 1)"
  run_tool --json t.hex u.hex
  stdout_lines | tail -n 1 |
    grep -qx '{"type":"total","tables":2,"with_findings":2,"not_read":0,"warnings":18,"notes":0,"fixable":6,"unsafe_fixable":10}' ||
    fail "JSON total: $(stdout_lines | tail -n 1)"
  run_tool -q --unsafe-fixes t.hex u.hex
  [ "$(stdout_lines | tail -n 1)" = "2 tables, 2 with findings: 18 warnings, 16 fixable with --fix" ] ||
    fail "total with --unsafe-fixes: $(stdout_lines | tail -n 1)"
}

# -o keeps a trailing comment that gives bytes whatever is ignored; one that
# gives none may be ignored, and the table converts.
t_output_trailing_comment() {
  printf 'AB CD  // magic\n' >t.hex
  run_tool -q -o out.bin t.hex
  expect_status 1
  [ ! -e out.bin ] || fail "out.bin written with a trailing comment"
  run_tool -q --ignore=trailing-comment -o out.bin t.hex
  expect_status 0
  expect_stdout_empty
  expect_as_hextab t.hex out.bin
  rm out.bin
  printf 'AB CD  # 0x13\n' >t.hex
  run_tool -q --ignore=trailing-comment -o out.bin t.hex
  expect_status 1
  [ ! -e out.bin ] || fail "out.bin written with a trailing comment's byte"
  expect_stdout "t.hex:1:8: warning: trailing comment gives 1 byte, 13, from '0x13': hextab has no comments [trailing-comment]" \
    "t.hex: 3 bytes, 1 warning, 0 notes, 1 fixable with --fix --unsafe-fixes"
}

group_case fix "trailing comment findings" t_trailing_comment_findings
group_case fix "trailing comments fixed" t_trailing_comments_fixed
group_case fix "unsafe fixes: none" t_unsafe_fixes none
group_case fix "unsafe fixes: option" t_unsafe_fixes option
group_case fix "unsafe fixes: file" t_unsafe_fixes file
group_case fix "unsafe fixes: per-file" t_unsafe_fixes per-file
group_case fix "unsafe fix messages" t_unsafe_fix_messages
group_case fix "address lines without bytes" t_address_lines_without_bytes
group_case fix "unsafe fix at a terminal" t_unsafe_fix_source
group_case fix "unsafe fixes marked" t_unsafe_fixes_marked
group_case fix "unsafe fixes in the total" t_unsafe_fixes_total
group_case output "trailing comment kept when it gives bytes" t_output_trailing_comment

# ---------------------------------------------------------------- formats --

# A table with findings of several codes: two fixable words, a comment line
# that gives a byte, a single digit and no final line feed (a note).
choice_table() { printf 'AB 0c\nEF,01\n# 0x13\n7 CD' >t.hex; }

# t_choice STATUS SUMMARY CODES OPTION... : the codes of the findings shown
# (in order, space-separated), the summary line and the status.
t_choice() {
  local status=$1 summary=$2 codes=$3
  shift 3
  choice_table
  run_tool "$@" t.hex
  expect_status "$status"
  expect_stderr_empty
  local got
  got=$(stdout_lines | sed -n 's/^t\.hex:[0-9]*:[0-9]*: .* \[\([a-z0-9-]*\)\]$/\1/p' | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$codes" ] || fail "codes shown: [$got], expected [$codes]"
  [ "$(stdout_lines | tail -n 1)" = "$summary" ] || fail "summary: $(stdout_lines | tail -n 1)"
}

# -o with only ignored warnings: hextab's bytes, once the comment line,
# which -o keeps in force whatever is ignored, is deleted; with one that is
# not ignored, no output.
t_choice_convert() {
  choice_table
  run_tool -q --ignore=lower-case,comma,single-digit -o out.bin t.hex
  expect_status 1
  [ ! -e out.bin ] || fail "out.bin written with its comment line"
  expect_stdout "t.hex:3:3: warning: comment line gives 1 byte, 13, from '0x13': hextab has no comments [comment-line]" \
    "t.hex: 4 bytes, 1 warning, 1 note, 1 fixable with --fix --unsafe-fixes"
  sed -i '/^#/d' t.hex
  run_tool -q --ignore=lower-case,comma,single-digit -o out.bin t.hex
  expect_status 0
  expect_stdout_empty
  expect_as_hextab t.hex out.bin
  rm out.bin
  run_tool -q --ignore=lower-case,comma -o out.bin t.hex
  expect_status 1
  [ ! -e out.bin ] || fail "out.bin written with a warning left"
  expect_stdout "t.hex:3:1: warning: '7' gives no byte: a single digit is not a pair [single-digit]" \
    "t.hex: 3 bytes, 1 warning, 1 note"
}

# The JSON summary counts what is chosen, and what of it is fixable.
t_choice_json() {
  choice_table
  run_tool --json --select=lower-case,comment-line t.hex
  expect_status 1
  stdout_lines | tail -n 1 |
    grep -qx '{"type":"summary","table":"t.hex","bytes":4,"warnings":2,"notes":0,"fixable":1,"unsafe_fixable":1}' ||
    fail "summary: $(stdout_lines | tail -n 1)"
}

# A table named with '%', ':' (but on Windows, whose names cannot hold
# one) and ',', whose findings quote those bytes too, and a note; and a
# clean table.
github_tables() {
  GITHUB_TABLE='odd %:,name.hex'
  [ "$PLATFORM" = posix ] || GITHUB_TABLE='odd %,name.hex'
  printf '5%%:, 0c\n0x1,2 AB' >"$GITHUB_TABLE"
  printf 'AB\n' >clean.hex
}

# Each line of --format=github is a workflow command that GitHub reads back,
# unescaped, as the text form's finding: its file, line, column, end (the
# last byte of the word), title and message; a note is ::notice; a table
# that cannot be read is ::error; each summary is a ::notice of its table
# whose message is the text form's line.
t_github() {
  github_tables
  run_tool "$GITHUB_TABLE" missing.hex clean.hex
  expect_status 2
  cp "$CAP/stdout" "$CAP/text"
  run_tool --format=github "$GITHUB_TABLE" missing.hex clean.hex
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  python3 - "$CAP/stdout" "$CAP/text" "$GITHUB_TABLE" <<'EOF' || fail "stdout: $(cat "$CAP/stdout")"
import re, sys

def unescape(text, prop):
    pairs = [("%0D", "\r"), ("%0A", "\n")] + ([("%3A", ":"), ("%2C", ",")] if prop else [])
    out, at = "", 0
    while at < len(text):
        for code, char in pairs + [("%25", "%")]:
            if text.startswith(code, at):
                out, at = out + char, at + 3
                break
        else:
            assert text[at] != "%" or not prop, ("a bare % in", text)
            out, at = out + text[at], at + 1
    return out

lines = open(sys.argv[1], "rb").read().decode().replace("\r\n", "\n").splitlines()
text = open(sys.argv[2], "rb").read().decode().replace("\r\n", "\n").splitlines()
commands = [line for line in lines if line.startswith("::")]
assert commands == lines, lines
summaries = [line for line in text if not re.match(r".*:\d+:\d+: (warning|note): ", line)]
findings = [re.match(r"(.*):(\d+):(\d+): (warning|note): (.*) \[([a-z0-9-]+)\]$", line)
            for line in text]
findings = [f for f in findings if f]
assert len(findings) == 4, text
for command, finding in zip(commands[:4], findings):
    m = re.fullmatch(r"::(warning|notice) ([^:]*)::(.*)", command)
    assert m, command
    props = dict(p.split("=", 1) for p in m.group(2).split(","))
    assert list(props) == ["file", "line", "col", "endColumn", "title"], command
    file, line, col, severity, message, code = finding.groups()
    assert m.group(1) == {"warning": "warning", "note": "notice"}[severity], command
    assert unescape(props["file"], True) == file == sys.argv[3], command
    assert (props["line"], props["col"]) == (line, col), command
    assert unescape(props["title"], True) == f"hextab-check [{code}]", command
    assert unescape(m.group(3), False) == message, (command, message)
# The words' last bytes: '5%:,' '0c' '0x1,2'; the note's one byte.
assert [c.split("endColumn=")[1].split(",")[0] for c in commands[:4]] == ["4", "7", "5", "9"], commands
assert commands[5] == "::error file=missing.hex,title=hextab-check::missing.hex: No such file or directory", commands[5]
notices = [commands[4], commands[6]]
assert len(commands) == 8 and len(summaries) == 3, (commands, summaries)
# The total, a notice of no file: the text's last line.
assert summaries[2] == "3 tables, 1 with findings, 1 not read: 3 warnings, 1 note", summaries
assert commands[7] == "::notice title=hextab-check::" + summaries[2], commands[7]
for command, summary, file in zip(notices, summaries, [sys.argv[3], "clean.hex"]):
    m = re.fullmatch(r"::notice ([^:]*)::(.*)", command)
    assert m, command
    props = dict(p.split("=", 1) for p in m.group(1).split(","))
    assert list(props) == ["file", "title"], command
    assert unescape(props["file"], True) == file, command
    assert unescape(props["title"], True) == "hextab-check", command
    assert unescape(m.group(2), False) == summary, (command, summary)
EOF
}

# A name that holds line ends and a command of its own, with too many
# findings for the cap and a table that cannot be read: each line of the
# report is still one command of hextab-check's, its file the name as it
# is, and the name never starts a line of its own.
t_github_line_ends_in_names() {
  posix_only "names that hold CR and LF"
  local name=$'evil\n::error file=x::injected\r.hex'
  python3 -c 'print("ab\n" * 101, end="")' >"$name"
  run_tool --format=github "$name" "$name.missing"
  expect_status 2
  python3 - "$CAP/stdout" "$name" <<'EOF' || fail "stdout: $(head -c 600 "$CAP/stdout")"
import re, sys
lines = open(sys.argv[1], "rb").read().decode().split("\n")
assert lines.pop() == "", "the report ends with a line feed"
name = sys.argv[2]
def unescape(text):
    for code, char in (("%0D", "\r"), ("%0A", "\n"), ("%3A", ":"), ("%2C", ","), ("%25", "%")):
        text = text.replace(code, char)
    return text
# The total last, a notice of no file.
assert lines.pop() == "::notice title=hextab-check::2 tables, 1 with findings, 1 not read: 101 warnings, 101 fixable with --fix", lines
kinds = []
for line in lines:
    m = re.fullmatch(r"::(warning|notice|error) (file=[^:,]*(?:,[a-zA-Z]+=[^:,]*)*)::([^\r\n]*)", line)
    assert m, ("not one command", line)
    props = dict(p.split("=", 1) for p in m.group(2).split(","))
    assert unescape(props["title"]).startswith("hextab-check"), line
    kinds.append(m.group(1))
    file = unescape(props["file"])
    assert file in (name, name + ".missing"), line
    assert (m.group(1) == "error") == (file != name), line
    assert m.group(1) == "warning" or unescape(m.group(3)).startswith(file + ": "), line
assert kinds == ["warning"] * 100 + ["notice", "notice", "error"], kinds
assert unescape(lines[100].split("::", 2)[2]) == name + ": 1 more finding not shown (--all shows every one)", lines[100]
EOF
}

# On Windows, where a backslash parts a name's folders too, file= names
# them with '/', as GitHub does (and as the SARIF log's URIs do).
t_github_slash() {
  [ "$PLATFORM" = windows ] || skip "a backslash parts names on Windows only"
  mkdir sub
  printf '0c\n' >sub/x.hex
  run_tool --format=github 'sub\x.hex' 'sub\missing.hex'
  expect_status 2
  local files
  files=$(stdout_lines | sed -n 's/^::[a-z]* file=\([^,:]*\)[,:].*/\1/p' | tr '\n' ' ')
  [ "$files" = "sub/x.hex sub/x.hex sub/missing.hex " ] || fail "files: $files; stdout: $(cat "$CAP/stdout")"
  # In code page 936, whose U+4E57 is 81 5C, the byte of a backslash: a
  # name is shown in the code page, and only its own backslashes change.
  local gbk
  gbk=$(locale -a 2>/dev/null | grep -ix 'zh_CN\.gbk' | head -n 1)
  [ -n "$gbk" ] || skip "no zh_CN.GBK locale (localedef -i zh_CN -f GBK zh_CN.GBK)"
  printf '0c\n' >$'sub/\x81\x5c.hex'
  LC_ALL=$gbk run_tool --format=github $'sub\\\x81\x5c.hex'
  expect_status 1
  files=$(stdout_lines | LC_ALL=C sed -n 's/^::[a-z]* file=\([^,:]*\)[,:].*/\1/p' | tr '\n' ' ')
  [ "$files" = $'sub/\x81\x5c.hex sub/\x81\x5c.hex ' ] || fail "files: $files; stdout: $(cat "$CAP/stdout")"
}

# The SARIF log against the text form of the same tables: one result a
# finding, with its rule, level, message and place; a rule for each code
# with its level, name, descriptions and help; fixes that, applied to the
# table as stored, give the table that --fix writes; the missing table a
# notification.
t_sarif() {
  printf 'AB 0c\nEF,01 0b\n# 0x13\n7 CD' >t.hex
  printf 'ab\n' >'a b%.hex'
  run_tool t.hex 'a b%.hex'
  cp "$CAP/stdout" "$CAP/text"
  run_tool --format=sarif t.hex 'a b%.hex' missing.hex
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  cp t.hex fixed.hex
  # The comment line and the single digit have no fix: status 1.
  "${HEXTAB[@]}" -q --fix fixed.hex >/dev/null 2>&1
  [ $? -eq 1 ] || fail "--fix on fixed.hex"
  python3 - "$CAP/stdout" "$CAP/text" t.hex fixed.hex <<'EOF' || fail "the log: $(head -c 600 "$CAP/stdout")"
import json, re, sys
raw = open(sys.argv[1], "rb").read()
log = json.loads(raw)
# A line with the tool, one for each result, one with the invocation.
lines = raw.replace(b"\r\n", b"\n").split(b"\n")
assert lines.pop() == b"" and lines[0].endswith(b'"results":[') and lines[-1].startswith(b"],"), lines
assert [json.loads(line.lstrip(b",")) for line in lines[1:-1]] == log["runs"][0]["results"], lines
assert log["version"] == "2.1.0" and len(log["runs"]) == 1, log.keys()
run = log["runs"][0]
driver = run["tool"]["driver"]
assert driver["name"] == "hextab-check" and re.fullmatch(r"\d+\.\d+\.\d+", driver["version"]), driver
# The project has no address of its own to give, and names none.
assert "informationUri" not in driver and b"example." not in raw, driver
rules = {rule["id"]: rule for rule in driver["rules"]}
for rule in rules.values():
    assert rule["shortDescription"]["text"], rule
    assert rule["defaultConfiguration"]["level"] in ("warning", "note"), rule
    # A friendly name in Pascal case, as code scanning shows rules, and
    # what the rule is about and how to mend it, in sentences.
    assert re.fullmatch(r"(?:[A-Z][a-z0-9]*)+", rule["name"]) and rule["name"] != rule["id"], rule
    for said in (rule["fullDescription"], rule["help"]):
        assert re.fullmatch(r"(?:[A-Z0-9]|hextab).*\.", said["text"], re.S), rule
    assert rule["fullDescription"]["text"] != rule["shortDescription"]["text"], rule
assert len({rule["name"] for rule in rules.values()}) == len(rules), "two rules with one name"
assert "--fix" in rules["lower-case"]["help"]["text"] and "--fix" not in rules["single-digit"]["help"]["text"], rules
assert rules["no-final-line-feed"]["defaultConfiguration"]["level"] == "note"
assert rules["lower-case"]["defaultConfiguration"]["level"] == "warning"
text = open(sys.argv[2], "rb").read().decode().replace("\r\n", "\n").splitlines()
findings = [re.match(r"(.*):(\d+):(\d+): (warning|note): (.*) \[([a-z0-9-]+)\]$", line) for line in text]
findings = [f.groups() for f in findings if f]
results = run["results"]
assert len(results) == len(findings) == 7, (len(results), findings)
uris = {"t.hex": "t.hex", "a b%.hex": "a%20b%25.hex"}
for result, (name, line, column, severity, message, code) in zip(results, findings):
    assert result["ruleId"] == code and code in rules, result
    assert result["level"] == severity == rules[code]["defaultConfiguration"]["level"], result
    assert result["message"]["text"] == message, result
    place = result["locations"][0]["physicalLocation"]
    assert place["artifactLocation"]["uri"] == uris[name], place
    region = place["region"]
    assert (region["startLine"], region["startColumn"]) == (int(line), int(column)), region
    assert region["endColumn"] > region["startColumn"], region
# The word '0c' spans columns 4 and 5; 'EF,01' 1 to 5.
assert results[0]["locations"][0]["physicalLocation"]["region"]["endColumn"] == 6
assert results[1]["locations"][0]["physicalLocation"]["region"]["endColumn"] == 6
# Applied from the end of each line, the replacements give --fix's table.
lines = open(sys.argv[3], "rb").read().split(b"\n")
edits = []
unsafe = []
for result in results:
    for fix in result.get("fixes", []):
        for change in fix["artifactChanges"]:
            if change["artifactLocation"]["uri"] != "t.hex":
                continue
            for r in change["replacements"]:
                d = r["deletedRegion"]
                edit = (d["startLine"], d["startColumn"], d.get("endLine"), d["endColumn"], r["insertedContent"]["text"])
                # The comment line's deletion is unsafe, and --fix does not make it.
                (unsafe if fix.get("properties", {}).get("applicability") == "unsafe" else edits).append(edit)
assert unsafe == [(3, 1, 4, 1, "")], unsafe
edits = [(line, start, end, new) for line, start, _, end, new in edits]
assert len(edits) == 3, edits
for line, start, end, new in sorted(edits, reverse=True):
    old = lines[line - 1]
    lines[line - 1] = old[:start - 1] + new.encode() + old[end - 1:]
assert b"\n".join(lines) == open(sys.argv[4], "rb").read(), (b"\n".join(lines), open(sys.argv[4], "rb").read())
invocation = run["invocations"][0]
assert invocation["executionSuccessful"] is False, invocation
[notification] = invocation["toolExecutionNotifications"]
assert notification["level"] == "error", notification
assert notification["message"]["text"] == "missing.hex: No such file or directory", notification
assert notification["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] == "missing.hex"
EOF
  # A clean run: no result, and a successful one.
  printf 'AB\n' >clean.hex
  run_tool --format=sarif clean.hex
  expect_status 0
  python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
assert run["results"] == [] and run["invocations"][0]["executionSuccessful"] is True, run
' "$CAP/stdout" || fail "clean: $(head -c 300 "$CAP/stdout")"
}

# apply_sarif_fixes LOG URI TABLE OUT : OUT is TABLE with the replacements
# that the SARIF log LOG gives for the artifact URI applied, as a SARIF
# consumer applies them: a text region by line and by columns in UTF-16
# code units of the line decoded as UTF-8 (a byte that is not counting as
# one), each line's from its end; a binary one by byte offset and length.
apply_sarif_fixes() {
  python3 - "$@" <<'EOF'
import base64, json, sys
log, uri, table, out = sys.argv[1:]
run = json.load(open(log))["runs"][0]
assert run["columnKind"] == "utf16CodeUnits", run.get("columnKind")
data = open(table, "rb").read()
text_edits, binary_edits = [], []
for result in run["results"]:
    for fix in result.get("fixes", []):
        for change in fix["artifactChanges"]:
            if change["artifactLocation"].get("uri") != uri:
                continue
            for r in change["replacements"]:
                d, new = r["deletedRegion"], r["insertedContent"]
                if "byteOffset" in d:
                    binary_edits.append((d["byteOffset"], d["byteLength"], base64.b64decode(new["binary"])))
                else:
                    text_edits.append((d["startLine"], d["startColumn"], d["endColumn"], new["text"]))
assert text_edits or binary_edits, "no replacement for " + uri
for offset, length, new in sorted(binary_edits, reverse=True):
    assert offset + length <= len(data), (offset, length, len(data))
    data = data[:offset] + new + data[offset + length:]
lines = data.split(b"\n")
for line, start, end, new in sorted(set(text_edits), reverse=True):
    units = lines[line - 1].decode("utf-8", "surrogateescape").encode("utf-16-le", "surrogatepass")
    assert 1 <= start <= end <= len(units) // 2 + 1, (line, start, end)
    units = units[:2 * (start - 1)] + new.encode("utf-16-le") + units[2 * (end - 1):]
    lines[line - 1] = units.decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogateescape")
open(out, "wb").write(b"\n".join(lines))
EOF
}

# A line with an e acute, a no-break space, a character beyond the BMP and
# a byte that is not UTF-8, and a first line after a byte order mark: the
# columns of each result count UTF-16 code units of the line as UTF-8 (a
# byte that is not counting as one), and the region holds the word that the
# text form's byte column begins (a note, the character there).
sarif_columns_tables() {
  printf '\xc3\xa9 0c\xc2\xa0ab \xf0\x9d\x84\x9e 0d \xff 0e\n' >t.hex
  printf '\xef\xbb\xbf\xc3\xa9\xc3\xa9 0c\nAB\xc2\xa0 \xe2\x80\xaf0d\n' >bom.hex
}
t_sarif_columns() {
  sarif_columns_tables
  run_tool t.hex bom.hex
  cp "$CAP/stdout" "$CAP/text"
  run_tool --format=sarif t.hex bom.hex
  expect_status 1
  python3 - "$CAP/stdout" "$CAP/text" <<'EOF' || fail "the log: $(head -c 600 "$CAP/stdout")"
import json, re, sys
run = json.load(open(sys.argv[1]))["runs"][0]
assert run["columnKind"] == "utf16CodeUnits", run.get("columnKind")
text = open(sys.argv[2], "rb").read().decode().replace("\r\n", "\n").splitlines()
findings = [re.match(r"(.*):(\d+):(\d+): (warning|note): ", line) for line in text]
findings = [f.groups() for f in findings if f]
results = run["results"]
assert len(results) == len(findings) == 11, (len(results), findings)
words = []
for result, (name, line, column, severity) in zip(results, findings):
    region = result["locations"][0]["physicalLocation"]["region"]
    assert region["startLine"] == int(line), (region, line)
    stored = open(name, "rb").read().split(b"\n")[int(line) - 1]
    if int(line) == 1:
        stored = stored.removeprefix(b"\xef\xbb\xbf")
    word = stored[int(column) - 1:].split(b" ")[0]
    if severity == "note":  # about a place: its character
        word = word.decode("utf-8", "surrogateescape")[0].encode("utf-8", "surrogateescape")
    units = stored.decode("utf-8", "surrogateescape").encode("utf-16-le", "surrogatepass")
    shown = units[2 * (region["startColumn"] - 1):2 * (region["endColumn"] - 1)]
    assert shown.decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogateescape") == word, (region, word)
    words.append(word)
assert words == [b"\xc3\xa9", b"0c\xc2\xa0ab", b"\xf0\x9d\x84\x9e", b"0d", b"\xff", b"0e",
                 b"\xc3\xa9", b"\xc3\xa9\xc3\xa9", b"0c", b"AB\xc2\xa0", b"\xe2\x80\xaf0d"], words
EOF
}

# The columns of each table of a log are counted on its own lines: a table
# whose first line is narrower before its finding than the last table's, at
# the same byte column, has its own column (3, then 4), and so has its fix
# (the first line, not table text, has none).
t_sarif_columns_each_table() {
  printf '\xc3\xa9 0a\n' >wide.hex
  printf '00 0b\n' >plain.hex
  run_tool --format=sarif wide.hex plain.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'EOF' || fail "the log: $(head -c 600 "$CAP/stdout")"
import json, sys
results = json.load(open(sys.argv[1]))["runs"][0]["results"]
case = [(r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
         r["locations"][0]["physicalLocation"]["region"]["startColumn"],
         [f["artifactChanges"][0]["replacements"][0]["deletedRegion"]["startColumn"]
          for f in r.get("fixes", [])])
        for r in results if r["ruleId"] == "lower-case"]
assert case == [("wide.hex", 3, []), ("plain.hex", 4, [4])], case
EOF
}

# The SARIF Multitool, which reads the tables as UTF-8 text, shows each
# region of the same log as the word of the finding.
t_sarif_snippets() {
  command -v sarif-multitool >/dev/null || {
    [ "${HEXTAB_REQUIRE_SARIF_VALIDATOR:-0}" != 1 ] || fail "no sarif-multitool, and HEXTAB_REQUIRE_SARIF_VALIDATOR asks for it"
    skip "no sarif-multitool (npm install -g @microsoft/sarif-multitool)"
  }
  sarif_columns_tables
  run_tool --format=sarif t.hex bom.hex
  expect_status 1
  cp "$CAP/stdout" t.sarif
  sarif-multitool rewrite t.sarif --insert RegionSnippets -o snippets.sarif >rewrite.out 2>&1 ||
    fail "the Multitool's rewrite failed: $(head -n 3 rewrite.out)"
  python3 - snippets.sarif <<'EOF' || fail "snippets: $(head -c 600 snippets.sarif)"
import json, sys
results = json.load(open(sys.argv[1]))["runs"][0]["results"]
snippets = [r["locations"][0]["physicalLocation"]["region"]["snippet"]["text"] for r in results]
assert snippets == ["\u00e9", "0c\u00a0ab", "\U0001d11e", "0d", "\ufffd", "0e",
                    "\u00e9", "\u00e9\u00e9", "0c", "AB\u00a0", "\u202f0d"], snippets
EOF
}

# Every finding is a result, past the 100 of a table that the other
# formats show without --all: code scanning would lose the rest.
t_sarif_every_result() {
  python3 -c 'print("ab\n" * 150, end="")' >t.hex
  run_tool --format=sarif t.hex
  expect_status 1
  python3 - "$CAP/stdout" <<'EOF' || fail "the log: $(head -c 600 "$CAP/stdout")"
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
lines = [r["locations"][0]["physicalLocation"]["region"]["startLine"] for r in run["results"]]
assert lines == list(range(1, 151)), lines
assert run["invocations"][0]["toolExecutionNotifications"] == [], run["invocations"]
EOF
}

# A UTF-16 table's fix is one replacement of the whole file, its bytes
# --fix's table, which the replacements of the log then give.
t_sarif_utf16_fix() {
  python3 -c '
open("le.hex", "wb").write("\ufeffAB 0c\r\nCD\r\n".encode("utf-16-le"))
open("be.hex", "wb").write("\ufeffAB 0c\nCD".encode("utf-16-be"))
open("plain.hex", "wb").write(b"AB 0c\n0d,EF\n")'
  run_tool --format=sarif le.hex be.hex plain.hex
  expect_status 1
  cp "$CAP/stdout" t.sarif
  local table
  for table in le.hex be.hex plain.hex; do
    cp "$table" "fixed-$table"
    "${HEXTAB[@]}" -q --fix "fixed-$table" >/dev/null 2>&1
    apply_sarif_fixes t.sarif "$table" "$table" "applied-$table" || fail "$table: the log's fixes do not apply"
    cmp -s "applied-$table" "fixed-$table" || fail "$table: the log's fixes give $(show "applied-$table"), --fix $(show "fixed-$table")"
  done
  python3 - t.sarif <<'EOF' || fail "the log: $(head -c 600 t.sarif)"
import json, sys
for result in json.load(open(sys.argv[1]))["runs"][0]["results"]:
    if result["ruleId"] == "utf-16":
        [fix] = result["fixes"]
        [change] = fix["artifactChanges"]
        [replacement] = change["replacements"]
        assert replacement["deletedRegion"]["byteOffset"] == 0, replacement
EOF
}

# An absolute name is a file URI; reserved bytes are escaped.
t_sarif_absolute() {
  posix_only "a POSIX path"
  mkdir 'sub dir'
  printf '0c\n' >'sub dir/t#1.hex'
  run_tool --format=sarif "$PWD/sub dir/t#1.hex"
  expect_status 1
  python3 -c '
import json, sys, urllib.parse
run = json.load(open(sys.argv[1]))["runs"][0]
uri = run["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
assert uri.startswith("file:///") and urllib.parse.unquote(uri[len("file://"):]) == sys.argv[2], uri
assert "%20" in uri and "%23" in uri, uri
' "$CAP/stdout" "$PWD/sub dir/t#1.hex" || fail "uri: $(head -c 300 "$CAP/stdout")"
}

# On Windows a name from a drive's root, with backslashes, is a file URI
# with the drive in its path: Wine shows the root of this system as Z:.
t_sarif_drive_name() {
  [ "$PLATFORM" = windows ] || skip "drives are Windows'"
  printf '0c\n' >'t 1.hex'
  local name="Z:${PWD//\//\\}\\t 1.hex"
  run_tool --format=sarif "$name"
  expect_status 1
  python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
uri = run["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
assert uri == "file:///Z:" + sys.argv[2].replace(" ", "%20"), uri
' "$CAP/stdout" "$PWD/t 1.hex" || fail "uri: $(head -c 300 "$CAP/stdout")"
}

# -o with --format=sarif: the log, then the output only when clean.
t_sarif_convert() {
  printf 'AB CD\n' >t.hex
  run_tool --format=sarif -o out.bin t.hex
  expect_status 0
  expect_as_hextab t.hex out.bin
  python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["runs"][0]["results"] == []' "$CAP/stdout" ||
    fail "stdout: $(head -c 300 "$CAP/stdout")"
}

# Tables of every kind for the total: a clean one, one of several codes
# (two runs of odd length that have no fix, a lower-case pair, a comma and a
# tab that have), one that cannot be read, one of 1200 findings past the
# cap, and one with a note. Their total, as the text says it; numbers are
# written as the summaries write them.
totals_tables() {
  printf 'AB\n' >clean.hex
  printf '0c ABC 01,02 03\t04 12345\n' >dirty.hex
  python3 -c 'print("ab\n" * 1200, end="")' >many.hex
  printf 'AB' >note.hex
  TOTAL_TABLES=(clean.hex dirty.hex missing.hex many.hex note.hex)
  TOTAL="5 tables, 3 with findings, 1 not read: 1205 warnings, 1 note, 1203 fixable with --fix"
}

# The total in each format, once, after every table's report; nothing more
# in SARIF; none after one table.
t_totals() {
  totals_tables
  run_tool "${TOTAL_TABLES[@]}"
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  [ "$(stdout_lines | tail -n 2)" = "note.hex: 1 byte, 0 warnings, 1 note
$TOTAL" ] || fail "text ends: $(stdout_lines | tail -n 2)"
  [ "$(stdout_lines | grep -c ' tables, ')" -eq 1 ] || fail "more than one total: $(stdout_lines | grep ' tables, ')"
  run_tool --json "${TOTAL_TABLES[@]}"
  expect_status 2
  python3 - "$CAP/stdout" <<'PY' || fail "JSON output ends: $(tail -n 3 "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
assert [o["type"] for o in objects].count("total") == 1, objects
assert objects[-2]["type"] == "summary" and objects[-2]["table"] == "note.hex", objects[-2]
assert objects[-1] == {"type": "total", "tables": 5, "with_findings": 3, "not_read": 1,
                       "warnings": 1205, "notes": 1, "fixable": 1203}, objects[-1]
PY
  run_tool --format=github "${TOTAL_TABLES[@]}"
  expect_status 2
  [ "$(stdout_lines | tail -n 1)" = "::notice title=hextab-check::$TOTAL" ] ||
    fail "github ends: $(stdout_lines | tail -n 1)"
  [ "$(stdout_lines | grep -c ' tables, ')" -eq 1 ] || fail "more than one total in github"
  # SARIF: the tool line, a line for each finding (every one, as --all
  # gives them), the invocation's line, and nothing else.
  run_tool --json --all "${TOTAL_TABLES[@]}"
  cp "$CAP/stdout" all.json
  run_tool --format=sarif "${TOTAL_TABLES[@]}"
  expect_status 2
  python3 - "$CAP/stdout" all.json <<'PY' || fail "SARIF: $(head -c 300 "$CAP/stdout")"
import json, sys
text = open(sys.argv[1], "rb").read().decode().replace("\r\n", "\n")
log = json.loads(text)
findings = [json.loads(line) for line in open(sys.argv[2], "rb").read().decode().splitlines()]
findings = [o for o in findings if o["type"] == "finding"]
results = log["runs"][0]["results"]
assert len(results) == len(findings) == 1206, (len(results), len(findings))
assert len(text.splitlines()) == 2 + len(results), len(text.splitlines())
assert "tables, " not in text and "total" not in text, "a total in the log"
PY
  # One table: its summary ends the report.
  run_tool many.hex
  expect_status 1
  [ "$(stdout_lines | tail -n 1)" = "many.hex: 0 bytes, 1200 warnings, 0 notes, 1200 fixable with --fix" ] ||
    fail "one table ends: $(stdout_lines | tail -n 1)"
  run_tool --json --format=github missing.hex
  expect_status 2
  ! stdout_lines | grep -q 'tables, ' || fail "a total after one table: $(cat "$CAP/stdout")"
}

# --statistics: a line a code over all the tables read, the most findings
# first, then by code, with those fixable, in aligned columns; then the
# total. In place of the findings and summaries, in text and in JSON.
t_statistics() {
  totals_tables
  run_tool --statistics "${TOTAL_TABLES[@]}"
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  expect_stdout \
    "1201  lower-case          1201 fixable" \
    "   2  digit-run" \
    "   1  comma                  1 fixable" \
    "   1  no-final-line-feed" \
    "   1  tab                    1 fixable" \
    "$TOTAL"
  run_tool --json --statistics "${TOTAL_TABLES[@]}"
  expect_status 2
  python3 - "$CAP/stdout" <<'PY' || fail "JSON: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
assert objects[0] == {"type": "error", "table": "missing.hex", "reason": "No such file or directory"}, objects[0]
assert [(o["code"], o["count"], o["fixable"]) for o in objects[1:-1] if o["type"] == "statistic"] == [
    ("lower-case", 1201, 1201), ("digit-run", 2, 0), ("comma", 1, 1),
    ("no-final-line-feed", 1, 0), ("tab", 1, 1)], objects
assert len(objects) == 7 and objects[-1]["type"] == "total" and objects[-1]["warnings"] == 1205, objects[-1]
PY
  # One table: its counts alone; the chosen codes only; a clean table none.
  run_tool --statistics --select=tab,digit-run,comma dirty.hex
  expect_status 1
  expect_stdout "2  digit-run" "1  comma      1 fixable" "1  tab        1 fixable"
  run_tool --stat clean.hex
  expect_status 0
  expect_stdout_empty
}

# --fix: the total after the checks of the tables as it leaves them, a
# table it could not read "not fixed"; -q keeps it. --diff prints no total:
# its standard output is the diff alone.
t_fix_total() {
  printf 'AB\n' >clean.hex
  printf 'ab 0c ABC\n' >t.hex
  run_tool --fix clean.hex t.hex missing.hex
  expect_status 2
  expect_stderr "hextab-check: missing.hex: No such file or directory"
  local warning="t.hex:1:7: warning: 'ABC' gives no byte: in a run of 3 digits a third digit drops the pair and begins nothing (no fix: an odd number of digits: which one stands alone is not known) [digit-run]"
  expect_stdout "clean.hex: 1 byte, 0 warnings, 0 notes" \
    "t.hex:1:1: fixed: 'ab' -> 'AB' [lower-case]" "t.hex:1:4: fixed: '0c' -> '0C' [lower-case]" \
    "$warning" "t.hex: 2 bytes, 1 warning, 0 notes" \
    "3 tables, 1 with findings, 1 not fixed: 1 warning"
  run_tool -q --fix clean.hex t.hex
  expect_status 1
  expect_stdout "$warning" "t.hex: 2 bytes, 1 warning, 0 notes" "2 tables, 1 with findings: 1 warning"
  printf 'ab\n' >t.hex
  run_tool --diff clean.hex t.hex
  expect_status 1
  expect_stderr_empty
  [ "$(stdout_lines | tail -n 1)" = "+AB" ] || fail "the diff ends: $(stdout_lines | tail -n 2)"
}

# Every finding has an end column, the column after its last byte: a
# warning's word (to the next space, CR or LF), a note's one place, the byte
# count's one byte at 1:1; in JSON as "end_column", counted in bytes as
# "column" is, and SARIF's endColumn the same place in UTF-16 units.
t_end_columns() {
  { printf '\xEF\xBB\xBFab 0A,1B\r\n# 01\n\xC3\xA9 AB\n'
    printf '%100scd\n' ''
    printf 'EF\x1Azz'; } >t.hex
  run_tool --json --expect-bytes=1 t.hex
  expect_status 1
  run_tool --format=sarif --expect-bytes=1 t.hex
  cp "$CAP/stdout" sarif.json
  run_tool --json --expect-bytes=1 t.hex
  python3 - "$CAP/stdout" sarif.json <<'PY' || fail "JSON: $(cat "$CAP/stdout")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], "rb").read().decode().splitlines()]
found = [(o["code"], o["line"], o["column"], o["end_column"]) for o in objects if o["type"] == "finding"]
assert found == [
    ("utf-8-bom", 1, 1, 2),
    ("lower-case", 1, 1, 3),
    ("comma", 1, 4, 9),
    ("comment-line", 2, 3, 5),
    ("non-ascii", 3, 1, 3),
    ("long-line", 4, 99, 100),
    ("lower-case", 4, 101, 103),
    ("no-final-line-feed", 5, 3, 4),
    ("after-ctrl-z", 5, 3, 6),
    ("expect-bytes", 1, 1, 2),
], found
results = json.load(open(sys.argv[2]))["runs"][0]["results"]
regions = [r["locations"][0]["physicalLocation"]["region"] for r in results]
ends = [(r["startLine"], r["startColumn"], r["endColumn"]) for r in regions]
# The same, but that an e with an accent is two bytes and one UTF-16 unit.
want = [(line, column, end if code != "non-ascii" else 2) for code, line, column, end in found]
assert ends == want, (ends, want)
PY
}

group_case formats ignore-two-codes t_choice 1 "t.hex: 4 bytes, 2 warnings, 1 note, 1 fixable with --fix --unsafe-fixes" \
  "comment-line single-digit no-final-line-feed" --ignore=lower-case,comma
group_case formats ignore-every-warning t_choice 0 "t.hex: 4 bytes, 0 warnings, 1 note" \
  "no-final-line-feed" --ignore=lower-case,comma --ignore=comment-line,single-digit
group_case formats select-one t_choice 1 "t.hex: 4 bytes, 1 warning, 0 notes, 1 fixable with --fix" \
  "comma" --select=comma
group_case formats select-a-note t_choice 0 "t.hex: 4 bytes, 0 warnings, 1 note" \
  "no-final-line-feed" --select=no-final-line-feed
group_case formats select-less-ignored t_choice 1 "t.hex: 4 bytes, 1 warning, 0 notes, 1 fixable with --fix" \
  "lower-case" --select=lower-case,comma --ignore=comma
group_case formats ignore-the-byte-count t_choice 0 "t.hex: 4 bytes, 0 warnings, 0 notes" \
  "" --select=expect-bytes,utf-16 --expect-bytes=4
group_case formats select-the-byte-count t_choice 1 "t.hex: 4 bytes, 1 warning, 0 notes" \
  "expect-bytes" --select=expect-bytes --expect-bytes=5
group_case formats ignored-warnings-convert t_choice_convert
group_case formats chosen-in-json t_choice_json
group_case formats github t_github
group_case formats end-columns t_end_columns
group_case formats github-line-ends-in-names t_github_line_ends_in_names
group_case formats github-slash t_github_slash
group_case formats sarif t_sarif
group_case formats sarif-utf-16-columns t_sarif_columns
group_case formats sarif-columns-each-table t_sarif_columns_each_table
group_case formats sarif-snippets t_sarif_snippets
group_case formats sarif-every-result t_sarif_every_result
group_case formats sarif-utf-16-table-fix t_sarif_utf16_fix
group_case formats sarif-absolute-name t_sarif_absolute
group_case formats sarif-drive-name t_sarif_drive_name
group_case formats sarif-and-output t_sarif_convert
group_case formats totals t_totals
group_case formats statistics t_statistics
group_case formats total-after-fix t_fix_total
group_case formats statistics-with-github t_usage_error \
  "hextab-check: option '--statistics' does not go with '--format=github': give text or json (see hextab-check --help)" \
  --statistics --format=github t.hex
group_case formats statistics-with-sarif t_usage_error \
  "hextab-check: option '--statistics' does not go with '--format=sarif': give text or json (see hextab-check --help)" \
  t.hex --format=sarif --statistics
group_case formats statistics-with-fix t_usage_error \
  "hextab-check: option '--statistics' does not go with '--fix' (see hextab-check --help)" --fix --statistics t.hex
group_case formats statistics-with-diff t_usage_error \
  "hextab-check: option '--statistics' does not go with '--diff' (see hextab-check --help)" --statistics --diff t.hex
# The warnings that -o keeps cannot be ignored with it, wherever the
# options stand, alone or in a list; without -o they can (above).
ignored_with_output() {
  echo "hextab-check: option '--ignore=$1' does not go with '-o', which never writes $2 (see hextab-check --help)"
}
group_case formats "ignored-with-output comment-line" t_usage_error \
  "$(ignored_with_output comment-line "the bytes of comment lines: delete those lines (--fix --unsafe-fixes does), or the pairs in them")" \
  --ignore=comment-line -o out.bin t.hex
group_case formats "ignored-with-output address-line" t_usage_error \
  "$(ignored_with_output address-line "a table with address lines, which hextab does not read as addresses: delete those lines (--fix --unsafe-fixes deletes each at its own offset)")" \
  -o out.bin t.hex --ignore=lower-case,address-line
group_case formats "ignored-with-output utf-16" t_usage_error \
  "$(ignored_with_output utf-16 "UTF-16 text read as pairs: make the table ASCII first, as --fix does")" \
  t.hex --output=- --ign utf-16
group_case formats "ignored-with-output binary" t_usage_error \
  "$(ignored_with_output binary "a binary file read as pairs: name the text table (are TABLE and OUT swapped?)")" \
  --select=binary --ignore=binary -o out.bin t.hex
group_case formats "ignored-with-output too-long" t_usage_error \
  "$(ignored_with_output too-long "a table that hextab refuses: split the table")" \
  --ignore=long-line --ignore=too-long,utf-8-bom t.hex -o out.bin
group_case formats unknown-code t_usage_error \
  "hextab-check: unknown code 'lowercase' for --ignore (see hextab-check --help)" --ignore=lower-case,lowercase t.hex
group_case formats empty-code-list t_usage_error \
  "hextab-check: unknown code '' for --select (see hextab-check --help)" --select= t.hex
group_case formats code-list-missing t_usage_error \
  "hextab-check: option '--ignore' needs a list of codes (see hextab-check --help)" t.hex --ignore
group_case formats unknown-format t_usage_error \
  "hextab-check: bad format 'xml': give text, json, github or sarif (see hextab-check --help)" --format=xml t.hex
group_case formats format-with-fix t_usage_error \
  "hextab-check: option '--format=sarif' does not go with '--fix' or '--diff' (see hextab-check --help)" \
  --format=sarif --fix t.hex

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

# Fixed, the lower-case SPD image gives its 256 bytes and no warning: each
# byte the one its pair spelled in any case.
t_corpus_lowercase_fixed() {
  corpus_file coreboot-link-lowercase.spd.hex
  chmod u+w table.hex  # copied read-only, and a file the user cannot write is refused
  run_tool -q --fix table.hex
  expect_status 0
  expect_stdout_empty
  "${CONVERTER[@]}" table.hex out.bin </dev/null || fail "hextab failed on the fixed table"
  [ "$(wc -c <out.bin)" -eq 256 ] || fail "$(wc -c <out.bin) bytes"
  tr -d ' \r\n' <"$CORPUS_TABLE" | xxd -r -p >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" "the bytes"
}

# Comment lines judged whole: one warning at each '#' line one of whose
# words gives a byte (a run of 2, 5, 8 ... digits before a separator or the
# end; every line fits in one line read and the table has no NUL), at the
# first such word.
t_corpus_comments() {
  corpus_file coreboot-apu2-commented.spd.hex
  python3 - table.hex >"$CAP/expected" <<'EOF'
import re, sys
for number, line in enumerate(open(sys.argv[1], "rb").read().split(b"\n"), 1):
    if not line.lstrip(b" ").startswith(b"#"):
        continue
    runs = re.finditer(rb"(?<![0-9A-F])[0-9A-F]+(?=[ \r]|$)", line)
    giving = [run.start() for run in runs if len(run.group()) % 3 == 2]
    if giving:
        word_start = max(line.rfind(b" ", 0, giving[0]), line.rfind(b"\r", 0, giving[0])) + 1
        print(number, word_start + 1, "comment_line")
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

# A vendor's table whose comment lines give bytes: whatever is selected
# without comment-line, or ignored besides it, -o writes nothing and reports
# each comment line that gives bytes; ignoring comment-line is refused.
t_corpus_comments_strict() {
  corpus_file coreboot-apu2-commented.spd.hex
  local comments choice
  comments=$(grep -c '^#' table.hex)
  old_output old.bin
  for choice in --select=lower-case --select=no-final-line-feed,utf-8-bom --ignore=long-line,lower-case; do
    run_tool -q --json "$choice" -o new.bin table.hex
    expect_status 1
    [ ! -e new.bin ] || fail "$choice: new.bin written, $(wc -c <new.bin) bytes"
    stdout_lines | tail -n 1 | grep -q '"type":"summary",.*"warnings":[1-9]' || fail "$choice: summary: $(stdout_lines | tail -n 1)"
    local shown
    shown=$(stdout_lines | grep -c '"code":"comment-line"')
    [ "$shown" -gt 0 ] && [ "$shown" -le "$comments" ] || fail "$choice: $shown comment-line findings"
    run_tool -q "$choice" -o old.bin table.hex
    expect_status 1
    expect_old old.bin
    run_tool -q "$choice" -o - table.hex
    expect_status 1
    expect_stdout_empty
  done
  run_tool -q --ignore=comment-line -o old.bin table.hex
  expect_status 2
  expect_old old.bin
  expect_listing table.hex old.bin
}

# Every real table through -o: byte for byte hextab's output when it has no
# warning, nothing written when it has one.
t_corpus_strict() {
  local folder=${HEXTAB_CORPUS:-} table clean=0 refused=0
  corpus_table SOURCES.md
  folder=$(dirname "$CORPUS_TABLE")
  for table in "$folder"/*; do
    case $table in */SOURCES.md) continue ;; esac
    cp "$table" table.hex
    run_tool --json table.hex
    local warnings
    warnings=$(stdout_lines | tail -n 1 | python3 -c 'import json, sys; print(json.load(sys.stdin)["warnings"])')
    run_tool -q -o out.bin table.hex
    if [ "$warnings" -eq 0 ]; then
      expect_status 0
      expect_stdout_empty
      expect_as_hextab table.hex out.bin
      clean=$((clean + 1))
    else
      expect_status 1
      [ ! -e out.bin ] || fail "$(basename "$table") has warnings, yet out.bin was written"
      refused=$((refused + 1))
    fi
    rm -f out.bin
  done
  [ $clean -gt 0 ] && [ $refused -gt 0 ] || fail "$clean clean and $refused refused tables: the corpus should have both"
}

# The SARIF log of every real table, of fixtures with fixes (unsafe ones
# too), notes and a
# cap, of standard input and of a missing table passes the SARIF
# Multitool's validation with no error. The validator is first shown a log
# with an error, so that a validator that checks nothing fails the case.
# Without the Multitool (npm install -g @microsoft/sarif-multitool) the
# case is skipped, or fails when HEXTAB_REQUIRE_SARIF_VALIDATOR=1 (CI).
t_corpus_sarif_validates() {
  local validator
  validator=$(command -v sarif-multitool) || {
    local why="no sarif-multitool (npm install -g @microsoft/sarif-multitool)"
    [ "${HEXTAB_REQUIRE_SARIF_VALIDATOR:-0}" != 1 ] || fail "$why, and HEXTAB_REQUIRE_SARIF_VALIDATOR asks for it"
    skip "$why"
  }
  corpus_table SOURCES.md
  local folder table
  folder=$(dirname "$CORPUS_TABLE")
  for table in "$folder"/*; do
    case $table in */SOURCES.md) ;; *) cp "$table" "$(basename "$table")" ;; esac
  done
  printf 'AB 0c\nEF,01 0b 0x12345\n# 0x13\n\xef\xbb\xbf7 CD\r\n' >'fixes and notes.hex'
  printf '@00000000\r\n0a 1b  // magic 1.12\r\n# 12\r\nEE ; x' >'comments and addresses.hex'
  python3 -c 'print("\n".join(["ab"] * 150))' >capped.hex
  run_tool --format=sarif -- *.hex *.verilog missing.hex
  expect_status 2
  cp "$CAP/stdout" all.sarif
  printf 'AB 0c' | "${HEXTAB[@]}" --format=sarif - >stdin.sarif 2>/dev/null
  python3 - all.sarif broken.sarif <<'EOF' || fail "the log is not JSON: $(head -c 300 all.sarif)"
import json, sys
log = json.load(open(sys.argv[1]))
assert len(log["runs"][0]["results"]) > 100, "too few results to be the corpus's"
log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"]["startLine"] = 0
json.dump(log, open(sys.argv[2], "w"))
EOF
  "$validator" validate broken.sarif >broken.out 2>&1
  grep -q ': error ' broken.out || fail "the validator finds no error in a broken log: $(tail -n 5 broken.out)"
  local log
  for log in all.sarif stdin.sarif; do
    "$validator" validate "$log" >validate.out 2>&1 || fail "the validator failed: $(tail -n 5 validate.out)"
    grep -q 'Analysis completed successfully' validate.out || fail "$log: $(tail -n 5 validate.out)"
    ! grep ': error ' validate.out || fail "$log does not validate"
  done
}

# A vendor's table whose comment lines give bytes: --diff --unsafe-fixes,
# through git apply, deletes each of those lines and no other, and then -o
# writes the bytes of the other lines' pairs, the table's own.
t_corpus_comments_deleted() {
  command -v git >/dev/null || skip "no git"
  corpus_file coreboot-apu2-commented.spd.hex
  chmod u+w table.hex  # copied read-only
  run_tool -q table.hex
  expect_status 1
  local giving
  giving=$(stdout_lines | grep -c '\[comment-line\]')
  [ "$(stdout_lines | tail -n 1)" = "table.hex: 207 bytes, $giving warnings, 0 notes, $giving fixable with --fix --unsafe-fixes" ] ||
    fail "summary: $(stdout_lines | tail -n 1)"
  run_tool --isolated --unsafe-fixes --diff table.hex
  expect_status 1
  [ "$(grep -c '^-#' "$CAP/stdout")" = "$giving" ] && ! grep -v '^+++ ' "$CAP/stdout" | grep -q '^[+]' ||
    fail "the diff deletes other than the $giving comment lines that give bytes: $(head -c 400 "$CAP/stdout")"
  cp "$CAP/stdout" comments.diff
  git apply comments.diff || fail "git apply refused the diff"
  run_tool -q -o out.bin table.hex
  expect_status 0
  expect_stdout_empty
  python3 - "$CORPUS_TABLE" out.bin <<'EOF' || fail "the bytes written are not the data lines' pairs"
import re, sys
data = b"".join(bytes.fromhex(word.decode()) for line in open(sys.argv[1], "rb").read().split(b"\n")
                if not line.lstrip().startswith(b"#")
                for word in line.split() if re.fullmatch(rb"[0-9A-F]{2}", word))
assert open(sys.argv[2], "rb").read() == data, (len(data),)
EOF
}

# An image that begins with @00000000: --fix --unsafe-fixes deletes that
# line alone; each later address line says how far it is from where the
# bytes before it end, and keeps its warning.
t_corpus_first_address_deleted() {
  corpus_file "$1"
  chmod u+w table.hex  # copied read-only, and a file the user cannot write is refused
  local addresses
  addresses=$(grep -c '^@' table.hex)
  head -n 1 table.hex | grep -q '^@00000000' || fail "not an image that begins at 0"
  tail -n +2 table.hex >"$CAP/expected"
  run_tool -q --unsafe-fixes --fix table.hex
  expect_status 1
  same_bytes table.hex "$CAP/expected" "the fixed table"
  [ "$(stdout_lines | grep -c '(no fix: it is not where the bytes before it end (')" = $((addresses - 1)) ] ||
    fail "the later address lines: $(stdout_lines | head -n 3)"
}

group_case corpus strict-conversion-of-every-table t_corpus_strict
group_case corpus lp5-clean t_corpus_counts coreboot-lp5-spd-1.hex 0 0
group_case corpus glados-no-final-lf t_corpus_counts coreboot-glados-samsung.spd.hex 0 1
group_case corpus kahlee-comment-without-pairs t_corpus_counts coreboot-kahlee-hynix.spd.hex 0 1
group_case corpus link-lower-case t_corpus_lowercase
group_case corpus link-lower-case-fixed t_corpus_lowercase_fixed
group_case corpus apu2-comments t_corpus_comments
group_case corpus apu2-comments-never-written t_corpus_comments_strict
group_case corpus veer-el2-addresses t_corpus_addresses veer-el2-cmark.hex
group_case corpus veer-eh2-addresses t_corpus_addresses veer-eh2-dhry.hex
group_case corpus e200-addresses t_corpus_addresses e200-coremark4sim.verilog
group_case corpus sarif-validates t_corpus_sarif_validates
group_case corpus apu2-comments-deleted t_corpus_comments_deleted
group_case corpus eh2-first-address-deleted t_corpus_first_address_deleted veer-eh2-dhry.hex
group_case corpus e200-first-address-deleted t_corpus_first_address_deleted e200-coremark4sim.verilog

# ------------------------------------------------------------------- end --

groups_end
