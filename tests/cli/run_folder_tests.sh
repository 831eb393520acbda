#!/usr/bin/env bash
# End-to-end tests of hextab-check DIR: the real binary in a repository of
# its own (a folder with .git), each case in a fresh folder. A folder
# stands for the files under it that the include in force names and its
# exclude does not, in byte order, hidden folders and what git ignores
# left out; the modes and formats go over them as over tables named one by
# one, the reports whole and in order however many are checked at once.
#
#   run_folder_tests.sh CHECK_COMMAND PLATFORM [GROUP]
#
# GROUP is walk, git or modes. On windows, lines end in CR LF and the names
# of files in folders are shown with backslashes.
set -u
# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2

read_arguments "HEXTAB=CHECK_COMMAND" "walk git modes" "$@"

harness_begin folders

# summary PATH BYTES : the summary line of a clean table of BYTES bytes.
summary() {
  local bytes="$2 bytes"
  [ "$2" != 1 ] || bytes="1 byte"
  printf '%s: %s, 0 warnings, 0 notes' "$(shown "$1")" "$bytes"
}

# checked_names : the tables of the text report in $CAP/stdout, a line
# each, by their summary lines, with '/' between the parts.
checked_names() {
  tr -d '\r' <"$CAP/stdout" | sed -n 's/: [0-9]* bytes\{0,1\}, .*//p' | tr '\\' /
}

# tables TEXT PATH... : each PATH (its folder made) holds TEXT.
tables() {
  local text=$1 path
  shift
  for path in "$@"; do
    mkdir -p "$(dirname "$path")"
    printf '%b' "$text" >"$path"
  done
}

no_include="a folder, and no 'include' says which of its files are tables"

# ------------------------------------------------------------------ walk --

# include and exclude choose, globs of the file's folder; byte order of
# the path ('-' before '/', 'Z' before 'a'); [[per-file]] keys for the
# tables found; the names from the folder as given.
t_include_exclude_order() {
  repository
  cat >hextab.toml <<'TOML'
include = ["**/*.hex", "maps/*.map"]
exclude = ["vendor", "spd/old/", "*.orig.hex"]
[[per-file]]
files = ["spd/**"]
expect-bytes = 2
TOML
  tables 'AB\n' a-b.hex a/z.hex Z.hex spd/a.hex spd/old/o.hex vendor/v.hex spd/x.orig.hex \
    maps/m.map maps/deep/m.map notes.txt
  tables 'AB CD\n' spd/b.hex spd/ddr5/c.hex
  run_tool .
  expect_status 1
  expect_stderr_empty
  expect_stdout "$(summary Z.hex 1)" "$(summary a-b.hex 1)" "$(summary a/z.hex 1)" \
    "$(summary maps/m.map 1)" \
    "$(shown spd/a.hex):1:1: warning: the table gives 1 byte, not the 2 expected [expect-bytes]" \
    "$(shown spd/a.hex): 1 byte, 1 warning, 0 notes" \
    "$(summary spd/b.hex 2)" "$(summary spd/ddr5/c.hex 2)" "7 tables, 1 with findings: 1 warning"
  # From the folder as given, with or without its '/'; the globs stay
  # those of the file's folder, wherever the run starts.
  run_tool -q "$(shown spd/)"
  expect_status 1
  expect_stdout "$(shown spd/a.hex):1:1: warning: the table gives 1 byte, not the 2 expected [expect-bytes]" \
    "$(shown spd/a.hex): 1 byte, 1 warning, 0 notes" "3 tables, 1 with findings: 1 warning"
  (cd spd && run_tool . && expect_status 1 &&
    [ "$(checked_names | tr '\n' ' ')" = "a.hex b.hex ddr5/c.hex " ]) ||
    fail "from spd: $(cat "$CAP/stdout")"
  # Folders and files together, each in its place.
  run_tool a "$(shown vendor/v.hex)" maps
  expect_status 0
  expect_stdout "$(summary a/z.hex 1)" "$(summary vendor/v.hex 1)" "$(summary maps/m.map 1)" \
    "3 tables, 0 with findings: 0 warnings"
}

# A file named on the command line is checked whatever include, exclude
# and git say; hidden folders are not entered, but one named is.
t_named_and_hidden() {
  repository
  printf 'include = ["*.hex"]\nexclude = ["skip.hex"]\n' >hextab.toml
  printf 'skip.hex\n' >.gitignore
  tables 'AB\n' skip.hex .hidden/h.hex sub/.cache/c.hex sub/.dot.hex sub/t.hex
  tables 'AB\n' notes.txt
  run_tool .
  expect_status 0
  expect_stdout "$(summary sub/.dot.hex 1)" "$(summary sub/t.hex 1)" \
    "2 tables, 0 with findings: 0 warnings"
  run_tool skip.hex notes.txt .hidden
  expect_status 0
  expect_stdout "$(summary skip.hex 1)" "$(summary notes.txt 1)" "$(summary .hidden/h.hex 1)" \
    "3 tables, 0 with findings: 0 warnings"
}

# The nearest hextab.toml decides for the files of its folder, whole: a
# folder with its own file takes its include, or none.
t_nearest_file_decides() {
  repository
  printf 'include = ["*.hex"]\n' >hextab.toml
  mkdir own none
  printf 'include = ["*.tab"]\nexpect-bytes = 1\n' >own/hextab.toml
  printf 'expect-bytes = 1\n' >none/hextab.toml
  tables 'AB\n' t.hex own/t.hex own/t.tab own/deep/d.tab none/t.hex
  run_tool .
  expect_status 0
  expect_stdout "$(summary own/deep/d.tab 1)" "$(summary own/t.tab 1)" "$(summary t.hex 1)" \
    "3 tables, 0 with findings: 0 warnings"
}

# A hextab.toml is no table, whatever include names: a walk passes over
# it, in each folder, as --force-exclude does over a named one.
t_configuration_is_no_table() {
  repository
  printf 'include = ["*"]\n' >hextab.toml
  mkdir sub
  printf 'include = ["**"]\nexpect-bytes = 1\n' >sub/hextab.toml
  tables 'AB\n' t.hex sub/u.hex
  run_tool .
  expect_status 0
  expect_stdout "$(summary sub/u.hex 1)" "$(summary t.hex 1)" "2 tables, 0 with findings: 0 warnings"
}

# Names beyond any code page, in a folder and as the folder: listed whole
# (on Windows through the UTF-16 listing), opened and shown as they are.
t_names_beyond_a_code_page() {
  locale -a 2>/dev/null | grep -qix 'c\.utf-\?8' || skip "no C.UTF-8 locale"
  repository
  printf 'include = ["*.hex"]\n' >hextab.toml
  local folder name
  folder=$(printf '\316\251-folder')
  name=$(printf 'tabl\303\251-\350\241\250.hex')
  tables 'AB CD\n' "$folder/$name" "$folder/a.hex"
  LC_ALL=C.UTF-8 run_tool "$folder"
  expect_status 0
  expect_stderr_empty
  expect_stdout "$(summary "$folder/a.hex" 2)" "$(summary "$folder/$name" 2)" \
    "2 tables, 0 with findings: 0 warnings"
  LC_ALL=C.UTF-8 run_tool --json "$folder"
  local separator=/
  [ "$PLATFORM" = posix ] || separator='\\'
  tr -d '\r' <"$CAP/stdout" | sed -n 's/.*"type":"summary","table":"\([^"]*\)".*/\1/p' >"$CAP/names"
  printf '%s\n' "$folder$separator""a.hex" "$folder$separator$name" >"$CAP/expected"
  same_bytes "$CAP/names" "$CAP/expected" "the JSON names"
}

# A folder with no include in force is a usage error before any table is
# read, in every mode and format: no hextab.toml, one without the key, or
# --isolated.
t_no_include() {
  repository
  mkdir spd
  printf 'ab\n' >t.hex
  printf 'ab\n' >spd/a.hex
  local set_it=': set include = ["*.hex"] (say) in'
  local mode
  for mode in "" --fix --diff --format=json --format=sarif; do
    # shellcheck disable=SC2086
    run_tool $mode t.hex spd
    expect_status 2
    expect_stdout_empty
    expect_stderr "hextab-check: spd: $no_include$set_it a hextab.toml in it or above it (see hextab-check --help)"
  done
  printf 'expect-bytes = 1\n' >hextab.toml
  run_tool t.hex spd
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: spd: $no_include$set_it hextab.toml (see hextab-check --help)"
  printf 'include = ["*.hex"]\n' >hextab.toml
  run_tool --isolated t.hex spd
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: spd: $no_include: --isolated reads no hextab.toml (see hextab-check --help)"
  # A bad file is told as for a table.
  printf 'include = "*.hex"\n' >hextab.toml
  run_tool t.hex spd
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: hextab.toml:1:11: 'include' takes a list of globs, not a string"
  # -o takes one table, never a folder.
  printf 'include = ["*.hex"]\n' >hextab.toml
  run_tool -o out.bin spd
  expect_status 2
  expect_stderr "hextab-check: spd: a folder: option '-o' takes one table (see hextab-check --help)"
  if [ "$(cat t.hex)" != ab ] || [ "$(cat spd/a.hex)" != ab ]; then fail "a table was changed"; fi
  expect_listing .git hextab.toml spd t.hex
}

# ------------------------------------------------------------------- git --

# ignored_tree : a repository whose .gitignore files and .git/info/exclude
# say each of git's rules: a name anywhere, anchored lines, folders only,
# "**", "!" taking back, a deeper file over a higher one.
ignored_tree() {
  git init -q . || fail "git init failed"
  printf 'include = ["**/*.hex"]\n' >hextab.toml
  cat >.gitignore <<'IGNORE'
# generated
*.bak.hex
build/
/root-only.hex
docs/*.hex
!docs/keep.hex
gen/**
!gen/sub/
!gen/sub/*.hex
*.tmp.hex
IGNORE
  mkdir -p .git/info
  printf 'by-info.hex\n' >.git/info/exclude
  tables 'AB\n' t.hex a.bak.hex deep/b.bak.hex build/t.hex src/build/t.hex build.hex \
    root-only.hex src/root-only.hex docs/d.hex docs/keep.hex docs/sub/d.hex \
    gen/g.hex gen/x/g.hex gen/sub/s.hex gen/sub/deeper/s.hex \
    by-info.hex src/by-info.hex src/t.tmp.hex lib/t.tmp.hex lib/t.hex lib/keep/k.hex
  printf '!*.tmp.hex\nkeep/\n' >lib/.gitignore
}

# What git lists (untracked, not ignored) under PATH, of the tables.
git_tables() { git ls-files -o --exclude-standard -- "$@" | grep '\.hex$'; }

t_git_ignored() {
  command -v git >/dev/null || skip "no git to compare with"
  ignored_tree
  run_tool .
  expect_status 0
  git_tables . >"$CAP/git"
  checked_names >"$CAP/checked"
  same_bytes "$CAP/checked" "$CAP/git" "the tables checked, against git's list"
  # Each rule had its say: what was taken back is there, what was not is not.
  local name
  for name in docs/keep.hex docs/sub/d.hex gen/sub/s.hex lib/t.tmp.hex src/root-only.hex \
    build.hex; do
    grep -qx "$name" "$CAP/checked" || fail "$name is missing: $(cat "$CAP/checked")"
  done
  for name in gen/sub/deeper/s.hex docs/d.hex src/build/t.hex lib/keep/k.hex by-info.hex \
    src/by-info.hex src/t.tmp.hex a.bak.hex root-only.hex; do
    ! grep -qx "$name" "$CAP/checked" || fail "$name was checked"
  done
  # A folder below the root takes the files above it too.
  local folder
  for folder in docs gen lib src; do
    run_tool "$folder"
    expect_status 0
    git_tables "$folder" >"$CAP/git"
    checked_names >"$CAP/checked"
    same_bytes "$CAP/checked" "$CAP/git" "the tables of $folder, against git's list"
  done
}

# ----------------------------------------------------------------- modes --

# --fix and --diff over a folder: the diff, applied by patch -p1 and by git
# apply to copies, makes what --fix makes.
t_fix_and_diff() {
  repository
  printf 'include = ["**/*.hex"]\nwords = "big"\n' >hextab.toml
  tables 'ab cd\n' spd/a.hex
  tables '12345678\n' spd/b.hex
  tables 'AB\n' clean.hex
  tables 'ef,01\n' z/z.hex
  mkdir ../patched ../applied
  cp -R spd z clean.hex ../patched/
  cp -R spd z clean.hex ../applied/
  run_tool --diff .
  expect_status 1
  cp "$CAP/stdout" "$CAP/diff"
  grep '^+++ ' "$CAP/diff" | tr -d '\r' >"$CAP/diffed"
  printf '+++ b/%s\n' spd/a.hex spd/b.hex z/z.hex >"$CAP/expected"
  same_bytes "$CAP/diffed" "$CAP/expected" "the files of the diff, in order"
  run_tool --fix .
  expect_status 0
  expect_stdout "$(summary clean.hex 1)" \
    "$(shown spd/a.hex):1:1: fixed: 'ab' -> 'AB' [lower-case]" \
    "$(shown spd/a.hex):1:4: fixed: 'cd' -> 'CD' [lower-case]" \
    "$(shown spd/a.hex): 2 bytes, 0 warnings, 0 notes" \
    "$(shown spd/b.hex):1:1: fixed: '12345678' -> '12 34 56 78' [digit-run]" \
    "$(shown spd/b.hex): 4 bytes, 0 warnings, 0 notes" \
    "$(shown z/z.hex):1:1: fixed: 'ef,01' -> 'EF 01' [lower-case]" \
    "$(shown z/z.hex): 2 bytes, 0 warnings, 0 notes" "4 tables, 0 with findings: 0 warnings"
  (cd ../patched && patch -s -p1 <"$CAP/diff") || fail "patch -p1 refused the diff"
  if command -v git >/dev/null; then
    (cd ../applied && git apply "$CAP/diff") || fail "git apply refused the diff"
    diff -r --exclude=.git --exclude=hextab.toml . ../applied >/dev/null || fail "git apply made other tables"
  fi
  diff -r --exclude=.git --exclude=hextab.toml . ../patched >/dev/null || fail "patch made other tables"
  rm -rf ../patched ../applied
  run_tool --diff .
  expect_status 0
  expect_stdout_empty
}

# many_tables COUNT : COUNT tables in t/, each with findings past the cap
# and of sizes that vary, so that they end in another order than they
# begin; and t/hextab.toml's include.
many_tables() {
  mkdir t
  printf 'include = ["*.hex"]\n' >t/hextab.toml
  python3 - "$1" <<'PY' || fail "no tables made"
import sys
for i in range(int(sys.argv[1])):
    lines = (i * 37) % 400 + 1
    with open("t/%04d.hex" % i, "w", newline="") as table:
        for n in range(lines):
            table.write("ab CD 0x1 EF\n" if (i + n) % 3 else "12 34 56\n")
PY
}

# Each table's report whole and in order, in every format: the folder's run
# against the runs of each table alone, one after another.
t_reports_in_order() {
  repository
  local count=120
  [ "$PLATFORM" = posix ] || count=12  # each run a Wine start
  many_tables $count
  local format name
  for format in text json github sarif; do
    run_tool --format=$format t
    expect_status 1
    # Its total last, which no table alone has (SARIF has none).
    if [ $format = sarif ]; then
      cp "$CAP/stdout" "$CAP/whole.$format"
    else
      head -n -1 "$CAP/stdout" >"$CAP/whole.$format"
      tail -n 1 "$CAP/stdout" | tr -d '\r' >"$CAP/total"
      grep -Eq "(^|[:\"])$count tables|\"tables\":$count," "$CAP/total" ||
        fail "the $format report ends with $(cat "$CAP/total")"
    fi
    : >"$CAP/alone.$format"
    for name in t/*.hex; do
      run_tool --format=$format "$(shown "$name")"
      cat "$CAP/stdout" >>"$CAP/alone.$format"
    done
    if [ $format = sarif ]; then
      python3 - "$CAP/whole.$format" "$CAP/alone.$format" <<'PY' || fail "SARIF of the folder"
import json, sys
whole = json.load(open(sys.argv[1], "rb"))
text = open(sys.argv[2], "rb").read().decode()
logs, decoder, at = [], json.JSONDecoder(), 0
while at < len(text):
    log, at = decoder.raw_decode(text, at)
    logs.append(log)
    while at < len(text) and text[at] in "\r\n":
        at += 1
alone = [result for log in logs for result in log["runs"][0]["results"]]
results = whole["runs"][0]["results"]
assert len(logs) > 1 and len(results) > len(logs), (len(logs), len(results))
assert results == alone, "the results differ from those of each table alone"
assert whole["runs"][0]["invocations"][0]["executionSuccessful"] is True
PY
    else
      same_bytes "$CAP/whole.$format" "$CAP/alone.$format" "the $format report of the folder"
    fi
  done
  # --statistics over the folder: the sum of each table's counts.
  run_tool --statistics --format=json t
  expect_status 1
  cp "$CAP/stdout" "$CAP/statistics"
  : >"$CAP/each"
  for name in t/*.hex; do
    run_tool --statistics --format=json "$(shown "$name")"
    cat "$CAP/stdout" >>"$CAP/each"
  done
  python3 - "$CAP/statistics" "$CAP/each" <<'PY' || fail "--statistics of the folder"
import collections, json, sys
def counts(name):
    records = [json.loads(line) for line in open(name, "rb").read().decode().splitlines()]
    total = collections.Counter()
    for record in records:
        if record["type"] == "statistic":
            total[record["code"], "count"] += record["count"]
            total[record["code"], "fixable"] += record["fixable"]
    return total
whole, each = counts(sys.argv[1]), counts(sys.argv[2])
assert whole and whole == each, (whole, each)
PY
  # The lines on standard error keep their place among the reports.
  local -a names=()
  for name in t/00[0-9]*.hex; do names+=("$name" "missing-${name#t/}"); done
  "${HEXTAB[@]}" "${names[@]}" >"$CAP/both" 2>&1
  head -n -1 "$CAP/both" >"$CAP/whole"
  # Each table but the first (one clean line) has findings.
  local tables=$((${#names[@]} / 2))
  tail -n 1 "$CAP/both" | grep -q "^$((2 * tables)) tables, $((tables - 1)) with findings, $tables not read: " ||
    fail "the report ends with $(tail -n 1 "$CAP/both")"
  : >"$CAP/alone"
  for name in "${names[@]}"; do "${HEXTAB[@]}" "$name" >>"$CAP/alone" 2>&1; done
  same_bytes "$CAP/whole" "$CAP/alone" "the report with its errors"
  grep -q "missing-0001.hex: No such file" "$CAP/whole" || fail "no error line: $(head -c 300 "$CAP/whole")"
}

group_case walk include-exclude-and-order t_include_exclude_order
group_case walk named-files-and-hidden-folders t_named_and_hidden
group_case walk the-nearest-file-decides t_nearest_file_decides
group_case walk a-configuration-is-no-table t_configuration_is_no_table
group_case walk names-beyond-a-code-page t_names_beyond_a_code_page
group_case walk no-include-is-a-usage-error t_no_include
group_case git ignored-as-git-ignores t_git_ignored
group_case modes fix-and-diff-over-a-folder t_fix_and_diff
group_case modes reports-whole-and-in-order t_reports_in_order

groups_end
