#!/usr/bin/env bash
# End-to-end tests of hextab-check's configuration file, hextab.toml: the
# real binary in a repository of its own (a folder with .git, so that no
# file above the case's folder is found), each case in a fresh folder.
#
#   run_config_tests.sh CHECK_COMMAND PLATFORM [GROUP]
#
# GROUP is config (the only one). On windows, lines end in CR LF and the
# names of files in folders are shown with backslashes.
set -u
# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2

read_arguments "HEXTAB=CHECK_COMMAND" "config" "$@"
README=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/README.md

harness_begin config

# The nearest file applies, whole: the table's folder's, else its
# parent's, up to the root of the repository.
t_nearest() {
  repository
  mkdir -p spd/deep mem
  printf 'expect-bytes = 3\n' >hextab.toml
  printf 'expect-bytes = 2\n' >spd/hextab.toml
  printf 'AB CD\n' >spd/deep/a.hex
  printf 'AB CD\n' >mem/b.hex
  printf 'AB CD EF\n' >c.hex
  run_tool -q spd/deep/a.hex mem/b.hex c.hex
  expect_status 1
  expect_stderr_empty
  expect_stdout "mem/b.hex:1:1: warning: the table gives 2 bytes, not the 3 expected [expect-bytes]" \
    "mem/b.hex: 2 bytes, 1 warning, 0 notes" "3 tables, 1 with findings: 1 warning"
  # From inside a folder, and by an absolute name.
  (cd spd/deep && run_tool -q a.hex && expect_status 0 && expect_stdout_empty) || exit 1
  run_tool -q "$PWD/mem/b.hex"
  expect_status 1
}

# The search stops at the root of the repository: a bad file above it is
# not read; outside a repository it is found, and is an error.
t_repository_root() {
  mkdir repo repo/.git
  printf 'wrods = "big"\n' >hextab.toml
  printf 'AB\n' >repo/t.hex
  printf 'AB\n' >t.hex
  run_tool repo/t.hex
  expect_status 0
  expect_stdout "repo/t.hex: 1 byte, 0 warnings, 0 notes"
  # Outside a repository: up to the file system's root, and this one is bad.
  mkdir outside
  printf 'AB\n' >outside/t.hex
  rm -rf repo
  run_tool outside/t.hex
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-check: hextab.toml:1:1: unknown key 'wrods': the keys are include, exclude, select, ignore, words, expect-bytes, unsafe-fixes and [[per-file]]"
}

# Keys that choose the codes, for the check and for standard input.
t_codes() {
  repository
  printf 'ignore = ["lower-case"]\n' >hextab.toml
  printf 'ab cd\n' >t.hex
  run_tool t.hex
  expect_status 0
  expect_stdout "t.hex: 0 bytes, 0 warnings, 0 notes"
  printf 'ab cd\n' | "${HEXTAB[@]}" - >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 0
  expect_stdout "-: 0 bytes, 0 warnings, 0 notes"
  # The command line's --select chooses alone; its --ignore drops more.
  run_tool --select=lower-case t.hex
  expect_status 1
  run_tool --ignore=tab t.hex
  expect_status 0
}

# The command line overrides the file.
t_command_line_over_the_file() {
  repository
  printf 'expect-bytes = 256\nwords = "little"\n' >hextab.toml
  printf 'AB CD\n' >t.hex
  run_tool -q t.hex
  expect_status 1
  run_tool -q --expect-bytes=2 t.hex
  expect_status 0
  expect_stdout_empty
  printf '12345678\n' >w.hex
  run_tool --diff --expect-bytes=4 w.hex
  expect_status 1
  grep -qx '+78 56 34 12' "$CAP/stdout" || fail "little from the file: $(cat "$CAP/stdout")"
  run_tool --diff --words=big w.hex
  expect_status 1
  grep -qx '+12 34 56 78' "$CAP/stdout" || fail "big from the command line: $(cat "$CAP/stdout")"
}

# [[per-file]] sections, in order, for the tables their globs name.
t_per_file() {
  repository
  mkdir -p spd/ddr5 images
  cat >hextab.toml <<'TOML'
expect-bytes = 1
[[per-file]]
files = ["spd/**/*.hex"]
expect-bytes = 2
[[per-file]]
files = ["ddr5/*.hex"]
expect-bytes = 3
TOML
  printf 'AB\n' >images/a.hex
  printf 'AB CD\n' >spd/b.hex
  printf 'AB CD EF\n' >spd/ddr5/c.hex
  run_tool -q images/a.hex spd/b.hex spd/ddr5/c.hex
  expect_status 1
  expect_stdout "spd/ddr5/c.hex:1:1: warning: the table gives 3 bytes, not the 2 expected [expect-bytes]" \
    "spd/ddr5/c.hex: 3 bytes, 1 warning, 0 notes" "3 tables, 1 with findings: 1 warning"
  # Anchored at the file's folder: ddr5/*.hex is spd/ddr5 from spd.
  printf '[[per-file]]\nfiles = ["ddr5/*.hex"]\nexpect-bytes = 3\n' >spd/hextab.toml
  run_tool -q spd/ddr5/c.hex
  expect_status 0
}

# --fix takes the file's words, and its fixed table's check the file's
# codes and count.
t_fix() {
  repository
  printf 'words = "little"\nexpect-bytes = 4\n' >hextab.toml
  printf '12345678\n' >t.hex
  run_tool -q --fix t.hex
  expect_status 0
  [ "$(cat t.hex)" = "78 56 34 12" ] || fail "fixed: $(cat t.hex)"
}

# --config names the file for every table, its globs of its own folder;
# --isolated takes none; both at once is a usage error.
t_config_and_isolated() {
  repository
  mkdir conf spd
  printf 'expect-bytes = 9\n' >hextab.toml
  printf '[[per-file]]\nfiles = ["spd/*.hex"]\nexpect-bytes = 1\n' >conf/team.toml
  mkdir conf/spd
  printf 'AB\n' >spd/t.hex
  printf 'AB\n' >conf/spd/t.hex
  run_tool -q spd/t.hex
  expect_status 1
  run_tool -q --config=conf/team.toml conf/spd/t.hex
  expect_status 0
  run_tool -q --isolated spd/t.hex
  expect_status 0
  expect_stdout_empty
  run_tool --config=conf/none.toml spd/t.hex
  expect_status 2
  expect_stdout_empty
  grep -qF "hextab-check: $(shown conf/none.toml): " "$CAP/stderr" || fail "stderr: $(cat "$CAP/stderr")"
  run_tool --config=conf/team.toml --isolated spd/t.hex
  expect_status 2
  expect_stderr "hextab-check: options '--config' and '--isolated' go one at a time (see hextab-check --help)"
}

# A bad file: its line, status 2, before any table is read: nothing
# converted, fixed or reported.
t_bad_file() {
  repository
  printf 'select = ["lower-case"]\nignore = ["tab", "lower"]\n' >hextab.toml
  printf 'ab\n' >t.hex
  local runs=("t.hex missing.hex" "--fix t.hex" "--diff t.hex" "--format=json t.hex"
    "--format=sarif t.hex" "-q -o out.bin t.hex") run
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086
    run_tool $run
    expect_status 2
    expect_stdout_empty
    expect_stderr "hextab-check: hextab.toml:2:18: unknown code 'lower'"
  done
  [ "$(cat t.hex)" = ab ] || fail "the table was fixed"
  expect_listing .git hextab.toml t.hex
  # A bad file in a folder is named from the current folder.
  mkdir sub
  printf 'words = 4\n' >sub/hextab.toml
  printf 'AB\n' >sub/t.hex
  run_tool --isolated sub/t.hex
  expect_status 0
  run_tool sub/t.hex
  expect_status 2
  expect_stderr "hextab-check: $(shown sub/hextab.toml):1:9: 'words' takes \"little\" or \"big\", not an integer"
}

# -o keeps its warnings whatever the file says: to ignore one there is a
# usage error, named by its place; other codes may be ignored.
t_output_keeps() {
  repository
  printf '# team\nignore = ["long-line", "comment-line"]\n' >hextab.toml
  printf 'AB\n' >t.hex
  run_tool -q -o out.bin t.hex
  expect_status 2
  expect_stderr "hextab-check: hextab.toml:2:24: 'ignore' names comment-line, which does not go with '-o', which never writes the bytes of comment lines: delete those lines (--fix --unsafe-fixes does), or the pairs in them (see hextab-check --help)"
  expect_listing .git hextab.toml t.hex
  printf 'ignore = ["no-final-line-feed"]\n' >hextab.toml
  printf 'AB' >t.hex
  run_tool -q -o out.bin t.hex
  expect_status 0
  expect_bytes out.bin "AB"
}

# --force-exclude: a named file that the include and exclude of its file
# leave out is not checked, in each mode, as a hook names every file of a
# commit; without the option, or with --isolated, every named file is. A
# file outside the configuration's folder, standard input, and a file whose
# configuration has neither key are checked. Nothing left: status 0, silent.
t_force_exclude() {
  repository
  mkdir -p tables/vendor docs other
  printf 'include = ["tables/**/*.hex"]\nexclude = ["vendor"]\n' >hextab.toml
  printf 'ab\n' >tables/dirty.hex
  printf 'ab\n' >tables/vendor/v.hex
  printf 'Upper case: ab cd.\n' >docs/README.md
  printf 'AB\n' >tables/clean.hex
  local left_out="tables/vendor/v.hex docs/README.md"
  # shellcheck disable=SC2086
  run_tool -q --force-exclude tables/clean.hex $left_out
  expect_status 0
  expect_stdout_empty
  expect_stderr_empty
  # shellcheck disable=SC2086
  run_tool -q --force-exclude $left_out tables/dirty.hex
  expect_status 1
  expect_stdout "tables/dirty.hex:1:1: warning: 'ab' gives no byte: lower case is not a digit [lower-case]" \
    "tables/dirty.hex: 0 bytes, 1 warning, 0 notes, 1 fixable with --fix"
  # shellcheck disable=SC2086
  run_tool -q $left_out
  expect_status 1
  # shellcheck disable=SC2086
  run_tool -q --isolated --force-exclude $left_out
  expect_status 1
  local mode
  for mode in --fix --diff --format=json --format=sarif; do
    # shellcheck disable=SC2086
    run_tool -q --force-exclude $mode $left_out
    expect_status 0
  done
  [ "$(cat tables/vendor/v.hex)" = ab ] || fail "--fix changed a file left out"
  printf 'ab\n' | "${HEXTAB[@]}" -q --force-exclude - >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 1
  # Named by --stdin-filename, standard input is judged by that name.
  printf 'ab\n' | "${HEXTAB[@]}" -q --force-exclude --stdin-filename=docs/README.md - \
    >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 0
  expect_stdout_empty
  printf 'ab\n' | "${HEXTAB[@]}" -q --force-exclude --stdin-filename=tables/new.hex - \
    >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 1
  printf 'ab\n' >other/t.hex
  printf 'expect-bytes = 1\n' >other/hextab.toml
  run_tool -q --force-exclude other/t.hex
  expect_status 1
  run_tool -q --force-exclude --config=hextab.toml "$PWD/../outside.hex"
  expect_status 2 # checked, and there is no such file
  run_tool -q --force-exclude -o out.bin tables/clean.hex
  expect_status 2
  expect_stderr "hextab-check: options '-o' and '--force-exclude' do not go together (see hextab-check --help)"
}

# The README's hextab.toml, taken from the README itself, does what the
# README says of it: the SPDs and boot headers held to their sizes, the
# memory images' words split little-endian and the boot headers' big, and
# only the files its include names, less the vendors' SPDs, checked by a
# hook's --force-exclude.
t_readme_file() {
  repository
  # The first toml block: the one of that section.
  awk '/^```toml$/ && !done {inside = 1; next} /^```$/ && inside {inside = 0; done = 1} inside' \
    "$README" >hextab.toml
  [ -s hextab.toml ] || fail "no hextab.toml in the README"
  mkdir -p spd mem/core boot
  printf 'AB CD\n' >spd/ddr4.hex
  printf 'ab\n' >spd/vendor-x.hex
  printf '12345678\n' >mem/core/image.mem
  printf '12345678\n' >boot/header.hex
  printf 'ab\n' >notes.hex
  run_tool -q --force-exclude spd/ddr4.hex spd/vendor-x.hex notes.hex
  expect_status 1
  expect_stdout "spd/ddr4.hex:1:1: warning: the table gives 2 bytes, not the 256 expected [expect-bytes]" \
    "spd/ddr4.hex: 2 bytes, 1 warning, 0 notes"
  run_tool --diff mem/core/image.mem boot/header.hex
  expect_status 1
  grep -qx '+78 56 34 12' "$CAP/stdout" || fail "the image's word, little-endian: $(cat "$CAP/stdout")"
  grep -qx '+12 34 56 78' "$CAP/stdout" || fail "the header's word, big-endian: $(cat "$CAP/stdout")"
  run_tool -q boot/header.hex
  expect_status 1
  grep -qF "the table gives 1 byte, not the 512 expected" "$CAP/stdout" || fail "boot: $(cat "$CAP/stdout")"
}

t_help_names_them() {
  run_tool --help
  expect_status 0
  local option
  for option in --config= --isolated --force-exclude; do
    grep -qF -- "$option" "$CAP/stdout" || fail "help leaves out $option"
  done
}

group_case config nearest t_nearest
group_case config repository-root t_repository_root
group_case config codes t_codes
group_case config command-line-over-the-file t_command_line_over_the_file
group_case config per-file t_per_file
group_case config fix-takes-the-words t_fix
group_case config config-and-isolated t_config_and_isolated
group_case config bad-file t_bad_file
group_case config output-keeps-its-warnings t_output_keeps
group_case config force-exclude t_force_exclude
group_case config readme-file t_readme_file
group_case config help t_help_names_them

groups_end
