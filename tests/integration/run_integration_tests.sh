#!/usr/bin/env bash
# hextab in the build systems its users have: the installed CMake package
# and hextab_add_table() in a consumer project, hextab_add_tables() and
# hextab_add_check_test() in a project of many tables, the README's Make
# pattern rule, the pre-commit hooks, and the README's problem matcher for
# GitHub Actions on real hextab-check output.
#
#   run_integration_tests.sh CHECK_COMMAND HEXTAB_COMMAND CMAKE BUILD_FOLDER posix [GROUP]
#
# CHECK_COMMAND and HEXTAB_COMMAND are the built programs, CMAKE the cmake
# that built them, BUILD_FOLDER their build folder (installed from, into a
# temporary prefix). GROUP is one of: cmake-package cmake-tables make
# pre-commit problem-matcher (all when left out). Cases that need a tool this machine
# lacks (ninja, pre-commit) are skipped, and say so.
#
# Needs: bash, coreutils, git, python3.
set -u
# shellcheck source=../cli/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cli/harness.sh" || exit 2

read_arguments "HEXTAB=CHECK_COMMAND CONVERTER=HEXTAB_COMMAND CMAKE=CMAKE BUILD=BUILD_FOLDER" \
  "cmake-package cmake-tables make pre-commit problem-matcher" "$@"
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_ROOT=$(cd "$SOURCE_DIR/../.." && pwd)

harness_begin integration

# ---------------------------------------------------------- cmake-package --

# installed_package : PREFIX, where `cmake --install` of the build folder put
# hextab; installed once, by the first case that asks.
installed_package() {
  PREFIX=$ROOT/prefix
  [ -e "$PREFIX/.installed" ] && return 0
  "${CMAKE[@]}" --install "${BUILD[0]}" --prefix "$PREFIX" >"$CAP/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$CAP/install.log")"
  touch "$PREFIX/.installed"
}

# generator_or_skip GENERATOR : skips the case when this machine cannot
# build with GENERATOR.
generator_or_skip() {
  case $1 in
    Ninja) command -v ninja >/dev/null || skip "ninja is not installed (package ninja-build)" ;;
    "Unix Makefiles") command -v make >/dev/null || skip "make is not installed" ;;
  esac
}

# configure_consumer GENERATOR [PREFIX_PATH] : the consumer project copied to
# ./src (so that a case may change its tables) and configured in ./build
# against the installed package.
configure_consumer() {
  generator_or_skip "$1"
  cp -R "$SOURCE_DIR/consumer" src
  "${CMAKE[@]}" -S src -B build -G "$1" -DCMAKE_PREFIX_PATH="${2:-$PREFIX}" \
    >"$CAP/configure.log" 2>&1 || fail "configuring the consumer failed: $(tail -n 20 "$CAP/configure.log")"
}

# build_consumer [TARGET] : BUILD_STATUS, and the build log in $CAP/build.log.
build_consumer() {
  "${CMAKE[@]}" --build build ${1:+--target "$1"} >"$CAP/build.log" 2>&1
  BUILD_STATUS=$?
}

show_log() { sed 's/^/      /' "$CAP/build.log" | tail -n 30; }

# The bytes hextab itself writes for a table of the consumer.
hextab_bytes() {
  "${CONVERTER[@]}" "src/$1" "$CAP/expected.bin" </dev/null || fail "hextab src/$1 failed"
}

# The default target builds the clean tables, relative paths taken from the
# source and binary folders, into exactly hextab's bytes; notes stay out of
# the log; the imported programs run.
case_clean_tables_build() {
  installed_package
  configure_consumer "$1"
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the build failed:"; show_log; exit 1; }
  hextab_bytes boot-header.hex
  same_bytes build/boot-header.bin "$CAP/expected.bin" "build/boot-header.bin"
  expect_bytes build/boot-header.bin "42 4F 4F 54 01 00 80 00 03 00 00 00 00 08 00 10 86 64 83 D4"
  hextab_bytes tables/spd.hex
  same_bytes build/images/spd.bin "$CAP/expected.bin" "build/images/spd.bin"
  same_bytes build/boot-header.again.bin build/boot-header.bin "the table dumped and converted again"
  ! grep -q 'note:\|warning:' "$CAP/build.log" || { echo "    the build log has findings:"; show_log; exit 1; }
  # Built and up to date: a second build runs nothing.
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the second build failed:"; show_log; exit 1; }
  ! grep -q 'Converting the table' "$CAP/build.log" || { echo "    the second build converted again:"; show_log; exit 1; }
}

# expect_refused TARGET FILE TEXT : building TARGET fails, the log shows
# TEXT, and FILE was not made.
expect_refused() {
  build_consumer "$1"
  [ "$BUILD_STATUS" -ne 0 ] || { echo "    building $1 succeeded:"; show_log; exit 1; }
  grep -qF -- "$3" "$CAP/build.log" || { echo "    the build log does not show '$3':"; show_log; exit 1; }
  [ ! -e "$2" ] || fail "$2 was left behind"
}

# A table with a warning fails its build with the finding in the log, and
# so does one that gives another number of bytes than EXPECT_BYTES.
case_dirty_table_fails() {
  installed_package
  configure_consumer "$1"
  expect_refused lower_case build/lower-case.bin "tables/lower-case.hex:1:7: warning: '0c' gives no byte"
  expect_refused wrong_count build/wrong-count.bin "tables/spd.hex:1:1: warning: the table gives 32 bytes, not the 31 expected"
}

# A table that was clean and gets a warning: the rebuild fails, the bytes
# of its clean past are gone, and the next build fails again rather than
# finding the output up to date.
case_table_turns_dirty() {
  installed_package
  configure_consumer "$1"
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the first build failed:"; show_log; exit 1; }
  [ -f build/images/spd.bin ] || fail "the first build made no build/images/spd.bin"
  sleep 1 # a newer time stamp, for make
  sed -i 's/6E F0 0A/6e F0 0A/' src/tables/spd.hex
  expect_refused images build/images/spd.bin "tables/spd.hex:3:40: warning: '6e' gives no byte"
  expect_refused images build/images/spd.bin "tables/spd.hex:3:40: warning: '6e' gives no byte"
  sed -i 's/6e F0 0A/6E F0 0A/' src/tables/spd.hex
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the build of the mended table failed:"; show_log; exit 1; }
  hextab_bytes tables/spd.hex
  same_bytes build/images/spd.bin "$CAP/expected.bin" "build/images/spd.bin"
}

# The package holds no absolute path: moved elsewhere (as the Windows .zip is
# unpacked anywhere), it still finds its programs.
case_moved_prefix() {
  installed_package
  cp -R "$PREFIX" moved
  configure_consumer "Unix Makefiles" "$PWD/moved"
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the build failed:"; show_log; exit 1; }
  grep -q "$PWD/moved/bin/hextab-check" build/CMakeFiles/*.dir/build.make ||
    fail "the build does not run the moved prefix's hextab-check"
  [ -s build/boot-header.bin ] || fail "no build/boot-header.bin"
}

# config_fails TEXT CMAKE_LINES [TEXT...] : a project of those lines, in a
# folder of its own, fails to configure, saying each TEXT (spaces and line
# ends squeezed into one space, as CMake wraps its messages).
config_fails() {
  local project lines=$2 text
  project=$(mktemp -d "$PWD/project.XXXXXX") || exit 1
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES NONE)\n%s\n' "$lines" >"$project/CMakeLists.txt"
  if "${CMAKE[@]}" -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$PREFIX" \
    >"$CAP/configure.log" 2>&1; then
    fail "configured: $lines"
  fi
  tr -s ' \n' ' ' <"$CAP/configure.log" >"$CAP/configure.squeezed"
  for text in "$1" "${@:3}"; do
    grep -qF -- "$text" "$CAP/configure.squeezed" ||
      fail "configuring '$lines' does not say '$text': $(tail -n 12 "$CAP/configure.log")"
  done
}

# config_passes CMAKE_LINES : a project of those lines configures.
config_passes() {
  local project
  project=$(mktemp -d "$PWD/project.XXXXXX") || exit 1
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES NONE)\n%s\n' "$1" >"$project/CMakeLists.txt"
  "${CMAKE[@]}" -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$PREFIX" \
    >"$CAP/configure.log" 2>&1 || fail "configuring '$1' failed: $(tail -n 12 "$CAP/configure.log")"
}

# A project that builds for a 32-bit processor, as firmware does, takes the
# build machine's programs: the package does not ask for its pointer size.
case_32_bit_project() {
  installed_package
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES NONE)\n%s\n' \
    'find_package(hextab 1.0 REQUIRED)' >CMakeLists.txt
  "${CMAKE[@]}" -S . -B build -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_SIZEOF_VOID_P=4 \
    >"$CAP/configure.log" 2>&1 || fail "a 32-bit project does not find hextab: $(tail -n 12 "$CAP/configure.log")"
}

# The version asked for is checked, and so are the function's arguments.
case_refused_configurations() {
  installed_package
  config_fails 'version: 1.0.0' 'find_package(hextab 2.0 REQUIRED)'
  local use='find_package(hextab 1.0 REQUIRED)'
  config_fails 'TABLE <file> is missing' "$use
hextab_add_table(OUTPUT a.bin)"
  config_fails 'OUTPUT <file> is missing' "$use
hextab_add_table(TABLE a.hex)"
  config_fails "EXPECT_BYTES must be a number of bytes, not '1k'" "$use
hextab_add_table(OUTPUT a.bin TABLE a.hex EXPECT_BYTES 1k)"
  config_fails 'unexpected arguments: DEPENDS' "$use
hextab_add_table(OUTPUT a.bin TABLE a.hex DEPENDS b)"
  config_fails "hextab_add_table: IGNORE names codes that hextab-check does not know: '--all'." "$use
hextab_add_table(OUTPUT a.bin TABLE a.hex IGNORE --all)"
  config_fails 'hextab_add_tables: TARGET <name> is missing' "$use
hextab_add_tables(TABLES a.hex)"
  config_fails 'hextab_add_tables: TABLES <file>... is missing' "$use
hextab_add_tables(TARGET t)"
  config_fails 'hextab_add_tables: no value after IGNORE' "$use
hextab_add_tables(TARGET t TABLES a.hex IGNORE)"
  config_fails "hextab_add_tables: EXPECT_BYTES must be a number of bytes, or <table>=<number>, not '1k'" "$use
hextab_add_tables(TARGET t TABLES a.hex EXPECT_BYTES 1k)"
  config_fails "hextab_add_tables: EXPECT_BYTES must be a number of bytes, or <table>=<number>, not 'a.hex=1k'" "$use
hextab_add_tables(TARGET t TABLES a.hex EXPECT_BYTES a.hex=1k)"
  config_fails "hextab_add_tables: EXPECT_BYTES gives a size to c.hex, which is not among TABLES" "$use
hextab_add_tables(TARGET t TABLES a.hex b.hex EXPECT_BYTES 4 c.hex=8)"
  config_fails "hextab_add_tables: EXPECT_BYTES gives ./b.hex two sizes, 8 and 16" "$use
hextab_add_tables(TARGET t TABLES a.hex b.hex EXPECT_BYTES b.hex=8 ./b.hex=16)"
  config_fails "hextab_add_tables: EXPECT_BYTES gives two sizes for every table, 4 and 8" "$use
hextab_add_tables(TARGET t TABLES a.hex EXPECT_BYTES 4 8)"
  config_fails 'hextab_add_tables: two tables would make' "$use
hextab_add_tables(TARGET t TABLES a/x.hex b/x.hex)"
  config_fails 'hextab_add_check_test: NAME <name> is missing' "$use
hextab_add_check_test(TABLES a.hex)"
}

# IGNORE is checked when configuring, against the codes that the installed
# hextab-check knows: every unknown code is named at once, with the known
# ones, in each function; a known code passes.
case_unknown_codes() {
  installed_package
  local use='find_package(hextab 1.0 REQUIRED)'
  local known='The codes of its findings are: '
  config_fails "hextab_add_tables: IGNORE names codes that hextab-check does not know: 'lowercase', 'tabs'." "$use
hextab_add_tables(TARGET t TABLES a.hex IGNORE lowercase after-ctrl-z tabs)" "$known" \
    "lower-case, tab, " ", after-ctrl-z, " ", utf-8-bom."
  config_fails "hextab_add_table: IGNORE names codes that hextab-check does not know: 'Lower-Case'." "$use
hextab_add_table(OUTPUT a.bin TABLE a.hex IGNORE Lower-Case)" "$known"
  config_fails "hextab_add_check_test: IGNORE names codes that hextab-check does not know: 'lower-case,tab'." "$use
hextab_add_check_test(NAME t TABLES a.hex IGNORE lower-case,tab)" "$known"
  config_passes "$use
hextab_add_tables(TARGET t TABLES a.hex IGNORE lower-case after-ctrl-z)
hextab_add_check_test(NAME t TABLES a.hex IGNORE lower-case tab)"
}

# The codes that hextab-check keeps in force under -o are refused in the
# IGNORE of a conversion when configuring, each named with hextab-check's
# reason; a check test, which has no -o, takes them.
case_codes_in_force() {
  installed_package
  local use='find_package(hextab 1.0 REQUIRED)' code
  local codes=(comment-line address-line utf-16 binary too-long)
  local named=()
  for code in "${codes[@]}"; do named+=("$code: hextab-check: "); done
  config_fails "hextab_add_tables: IGNORE names codes that a conversion cannot ignore; hextab-check -o refuses them:" "$use
hextab_add_tables(TARGET t TABLES a.hex IGNORE lower-case ${codes[*]})" "${named[@]}"
  ! grep -qF 'lower-case:' "$CAP/configure.squeezed" || fail "lower-case is refused: $(cat "$CAP/configure.log")"
  config_fails "hextab_add_table: IGNORE names codes that a conversion cannot ignore" "$use
hextab_add_table(OUTPUT a.bin TABLE a.hex IGNORE comment-line)" \
    "comment-line: hextab-check: option '--ignore=comment-line' does not go with '-o'"
  config_passes "$use
hextab_add_check_test(NAME t TABLES a.hex IGNORE ${codes[*]})"
}

for generator in "Unix Makefiles" Ninja; do
  group_case cmake-package "clean tables build ($generator)" case_clean_tables_build "$generator"
  group_case cmake-package "a dirty table fails ($generator)" case_dirty_table_fails "$generator"
  group_case cmake-package "a table turns dirty ($generator)" case_table_turns_dirty "$generator"
done
group_case cmake-package "moved prefix" case_moved_prefix
group_case cmake-package "32-bit project" case_32_bit_project
group_case cmake-package "refused configurations" case_refused_configurations
group_case cmake-package "unknown codes" case_unknown_codes
group_case cmake-package "codes in force under -o" case_codes_in_force

# ------------------------------------------------------------ cmake-tables --

# counted_package : COUNTED, a copy of the installed prefix whose
# hextab-check first logs each run to $CAP/runs.log, one line: the table,
# and whether its output was there when the run began (present or missing).
counted_package() {
  installed_package
  COUNTED=$PWD/counted
  cp -R "$PREFIX" "$COUNTED"
  local check=$COUNTED/bin/hextab-check
  mv "$check" "$check.real"
  cat >"$check" <<EOF
#!/bin/sh
output= previous=
for argument; do
  [ "\$previous" = -o ] && output=\$argument
  previous=\$argument
done
state=missing
[ -e "\$output" ] && state=present
printf '%s %s\n' "\$previous" "\$state" >>"$CAP/runs.log"
exec "$check.real" "\$@"
EOF
  chmod +x "$check"
  : >"$CAP/runs.log"
}

# counted_project GENERATOR PROJECT : the project PROJECT (a folder beside
# this script) copied to ./src, for GENERATOR, with the counted package.
counted_project() {
  generator_or_skip "$1"
  counted_package
  cp -R "$SOURCE_DIR/$2" src
}

# configure_counted GENERATOR : ./src, with its tables, configured in ./build
# against the counted package; $CAP/runs.log then emptied, to hold the runs
# of the builds only (configuring asks hextab-check about codes).
configure_counted() {
  "${CMAKE[@]}" -S src -B build -G "$1" -DCMAKE_PREFIX_PATH="$COUNTED" \
    >"$CAP/configure.log" 2>&1 || fail "configuring the project failed: $(tail -n 20 "$CAP/configure.log")"
  : >"$CAP/runs.log"
}

# many_tables GENERATOR : the project of many tables (./many-tables) in ./src,
# with its tables: init1.hex to init12.hex of 4 bytes each, wide.hex of 8,
# dirty.hex, and vendor.hex, with notes after the Ctrl-Z that ends it;
# configured in ./build against the counted package.
many_tables() {
  counted_project "$1" many-tables
  mkdir src/tables
  local number
  for number in $(seq 1 12); do
    printf '%02X 11 0C %02X\n' "$number" $((number * 16)) >"src/tables/init$number.hex"
  done
  printf '23 11 0c 03\n' >src/tables/dirty.hex
  printf '23 11 0C 03 05 06 07 08\n' >src/tables/wide.hex
  printf '23 11 0C 03\n\032Revision 13\n' >src/tables/vendor.hex
  configure_counted "$1"
}

# images_hold_the_tables : build/rom.bin and build/flash.bin are each
# hextab's bytes of init1.hex to init12.hex, in that order.
images_hold_the_tables() {
  local number
  : >"$CAP/image.bin"
  for number in $(seq 1 12); do
    "${CONVERTER[@]}" "src/tables/init$number.hex" "$CAP/table.bin" </dev/null || fail "hextab init$number.hex failed"
    cat "$CAP/table.bin" >>"$CAP/image.bin"
  done
  same_bytes build/rom.bin "$CAP/image.bin" build/rom.bin
  same_bytes build/flash.bin "$CAP/image.bin" build/flash.bin
}

# runs_were EXPECTED : the lines of $CAP/runs.log, sorted, are EXPECTED.
runs_were() {
  local runs
  runs=$(sed "s|^$PWD/src/||" "$CAP/runs.log" | sort)
  [ "$runs" = "$1" ] || {
    echo "    hextab-check ran for:"; sed 's/^/      /' <<<"$runs"
    echo "    expected:"; sed 's/^/      /' <<<"$1"
    show_log; exit 1
  }
}

# conversions_run_the_check : under Ninja, the command that converts each
# of the twelve tables is the package's hextab-check itself, after the cd
# into the build folder: no CMake process per table. (What follows `||`
# runs only when it refuses the table.)
conversions_run_the_check() {
  local commands line count=0
  commands=$(ninja -C build -t commands blobs) || fail "ninja -t commands failed"
  while IFS= read -r line; do
    case $line in *"/tables/init"*) ;; *) continue ;; esac
    count=$((count + 1))
    [[ ${line%% || *} =~ ^cd\ [^\ ]+\ \&\&\ $COUNTED/bin/hextab-check\ [^\|]*$ ]] ||
      fail "a conversion runs more than hextab-check: $line"
  done <<<"$commands"
  [ "$count" -eq 12 ] || fail "$count conversions, not 12: $commands"
}

# Twelve tables, one owning target, two images made from its outputs side
# by side (-j 8): each table is converted once; a second build converts
# nothing; a changed table is converted once more, its old output still in
# place while it is (nothing removes it first), and both images take it.
case_many_tables_once() {
  many_tables "$1"
  [ "$1" = Ninja ] && conversions_run_the_check
  "${CMAKE[@]}" --build build -j 8 >"$CAP/build.log" 2>&1 || { echo "    the build failed:"; show_log; exit 1; }
  local all_missing
  all_missing=$(for number in $(seq 1 12); do echo "tables/init$number.hex missing"; done | sort)
  runs_were "$all_missing"
  images_hold_the_tables
  "${CMAKE[@]}" --build build -j 8 >"$CAP/build.log" 2>&1 || { echo "    the second build failed:"; show_log; exit 1; }
  runs_were "$all_missing"
  sleep 1 # a newer time stamp, for make
  printf '05 11 0C AA\n' >src/tables/init5.hex
  : >"$CAP/runs.log"
  "${CMAKE[@]}" --build build -j 8 >"$CAP/build.log" 2>&1 || { echo "    the build after a change failed:"; show_log; exit 1; }
  runs_were "tables/init5.hex present"
  images_hold_the_tables
  expect_bytes build/blobs/init5.bin "05 11 0C AA"
}

# hextab_add_check_test: the test of the clean tables passes; that of a
# dirty one fails, with the finding in its output, naming the table as the
# project does.
case_check_tests() {
  many_tables "Unix Makefiles"
  (cd build && ctest -R '^clean_tables$' --output-on-failure) >"$CAP/build.log" 2>&1 ||
    { echo "    the test of the clean tables failed:"; show_log; exit 1; }
  grep -q '100% tests passed, 0 tests failed out of 1$' "$CAP/build.log" || { echo "    no test passed:"; show_log; exit 1; }
  if (cd build && ctest -R '^dirty_table$' --output-on-failure) >"$CAP/build.log" 2>&1; then
    echo "    the test of the dirty table passed:"; show_log; exit 1
  fi
  grep -qF "tables/dirty.hex:1:7: warning: '0c' gives no byte" "$CAP/build.log" ||
    { echo "    the finding is not shown:"; show_log; exit 1; }
}

# IGNORE: a finding accepted on purpose (notes after the Ctrl-Z) no longer
# stops the conversion, in either form, nor fails the test; the output holds
# hextab's bytes. Without IGNORE the same table fails its build.
case_ignore() {
  many_tables "Unix Makefiles"
  hextab_bytes tables/vendor.hex
  local target output
  for target in vendor vendor_one; do
    build_consumer $target
    [ "$BUILD_STATUS" -eq 0 ] || { echo "    building $target failed:"; show_log; exit 1; }
  done
  for output in build/vendor/vendor.bin build/vendor-one/vendor.bin; do
    same_bytes $output "$CAP/expected.bin" $output
    expect_bytes $output "23 11 0C 03"
  done
  expect_refused vendor_strict build/vendor-strict/vendor.bin "tables/vendor.hex:2:1: warning: a Ctrl-Z ends the table here"
  (cd build && ctest -R '^vendor_table$' --output-on-failure) >"$CAP/build.log" 2>&1 ||
    { echo "    the test of the vendor's table failed:"; show_log; exit 1; }
}

# EXPECT_BYTES with a size for every table and one for a table: each table
# is held to its own, and a table not named to the size for every table.
case_sizes() {
  many_tables "$1"
  build_consumer sized
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    building sized failed:"; show_log; exit 1; }
  local table
  for table in init1 init2 wide; do
    hextab_bytes tables/$table.hex
    same_bytes build/sized/$table.bin "$CAP/expected.bin" build/sized/$table.bin
  done
  expect_refused sized_wrong build/sized-wrong/init1.bin \
    "tables/init1.hex:1:1: warning: the table gives 4 bytes, not the 8 expected"
  ! grep -qF -e 'tables/init2.hex:' -e 'tables/wide.hex:' "$CAP/build.log" ||
    { echo "    a table of the right size was refused:"; show_log; exit 1; }
}

# configured GENERATOR : the project of ./configured in ./src, a repository's
# root, with its tables, configured in ./build against the counted package
# (each run of hextab-check in $CAP/runs.log).
configured() {
  counted_project "$1" configured
  mkdir src/.git src/spd src/mem src/boot
  printf '23 11 0C 03\n' >src/spd/a.hex
  printf '23 11 0C 03 05\n' >src/spd/b.hex
  printf '23 11 0C 03 05\n' >src/spd/c.hex
  printf '12345678\n' >src/mem/image.hex
  printf '42 4F 4F 54\n' >src/boot/header.hex
  configure_counted "$1"
}

# The helpers take hextab.toml: each table its nearest one, or the CONFIG
# file; a call's EXPECT_BYTES over the file's; the file's words in the
# findings of a refused step; the check tests the same. Editing the file
# converts again the tables it applies to; a nearer hextab.toml made later
# is found at the next build, and one removed again lets the first apply.
case_configured_tables() {
  configured "$1"
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the build failed:"; show_log; exit 1; }
  local table
  for table in spd/a spd/b boot/header; do
    hextab_bytes $table.hex
    same_bytes build/${table#boot/}.bin "$CAP/expected.bin" build/${table#boot/}.bin
  done
  expect_refused spd_c build/spd-c.bin "spd/c.hex:1:1: warning: the table gives 5 bytes, not the 4 expected"
  expect_refused image build/image.bin "mem/image.hex: 1 byte, 1 warning, 0 notes, 1 fixable with --fix"
  (cd build && ctest --output-on-failure) >"$CAP/build.log" 2>&1
  grep -q 'spd_named .*Passed' "$CAP/build.log" || { echo "    the test with CONFIG failed:"; show_log; exit 1; }
  grep -q 'spd_found .*Failed' "$CAP/build.log" || { echo "    the test of the file found passed:"; show_log; exit 1; }
  # Up to date, then the file edited: the SPDs are converted again, and the
  # one that CONFIG names another file for is not.
  build_consumer
  : >"$CAP/runs.log"
  build_consumer
  [ ! -s "$CAP/runs.log" ] || { echo "    an up-to-date build ran hextab-check:"; cat "$CAP/runs.log"; exit 1; }
  sleep 1 # a newer time stamp, for make
  printf '# edited\n' >>src/hextab.toml
  build_consumer
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the build after an edit failed:"; show_log; exit 1; }
  runs_were "spd/a.hex present
spd/b.hex present"
  sleep 1
  sed -i 's/expect-bytes = 4/expect-bytes = 5/' src/hextab.toml
  expect_refused spd build/spd/a.bin "spd/a.hex:1:1: warning: the table gives 4 bytes, not the 5 expected"
  build_consumer spd_c
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    spd/c.hex, 5 bytes as the file now says, failed:"; show_log; exit 1; }
  : >"$CAP/runs.log"
  sleep 1
  sed -i 's/expect-bytes = 4/expect-bytes = 5/' src/boot.toml
  expect_refused header build/header.bin "boot/header.hex:1:1: warning: the table gives 4 bytes, not the 5 expected"
  runs_were "boot/header.hex present"
  # A nearer file, made after configuring, then removed.
  sleep 1
  printf 'expect-bytes = 4\n' >src/spd/hextab.toml
  build_consumer spd
  [ "$BUILD_STATUS" -eq 0 ] || { echo "    the nearer hextab.toml was not taken:"; show_log; exit 1; }
  sleep 1
  printf 'expect-bytes = 3\n' >src/spd/hextab.toml
  expect_refused spd build/spd/a.bin "spd/a.hex:1:1: warning: the table gives 4 bytes, not the 3 expected"
  rm src/spd/hextab.toml
  expect_refused spd build/spd/a.bin "spd/a.hex:1:1: warning: the table gives 4 bytes, not the 5 expected"
}

# CONFIG must name a file, when configuring; hextab.toml above the build
# folder, even one that is no configuration, does not reach the questions
# that configuring asks hextab-check, whose answers are of the program: the
# bad file fails the build step that takes it, naming its place.
case_configuration_refused() {
  installed_package
  local use='find_package(hextab 1.0 REQUIRED)' call
  for call in "hextab_add_table(OUTPUT a.bin TABLE a.hex CONFIG team.toml)" \
    "hextab_add_tables(TARGET t TABLES a.hex CONFIG team.toml)" \
    "hextab_add_check_test(NAME t TABLES a.hex CONFIG team.toml)"; do
    config_fails "${call%%(*}: CONFIG names team.toml, which is no file" "$use
$call"
  done
  mkdir project project/.git
  printf 'wrods = "big"\n' >project/hextab.toml
  printf 'AB\n' >project/a.hex
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES NONE)\n%s\n%s\n' "$use" \
    "hextab_add_tables(TARGET t ALL TABLES a.hex IGNORE lower-case)" >project/CMakeLists.txt
  "${CMAKE[@]}" -S project -B project/build -DCMAKE_PREFIX_PATH="$PREFIX" >"$CAP/configure.log" 2>&1 ||
    fail "a hextab.toml above the build folder stopped configuring: $(tail -n 12 "$CAP/configure.log")"
  if "${CMAKE[@]}" --build project/build >"$CAP/build.log" 2>&1; then fail "a bad hextab.toml built"; fi
  grep -qF "hextab.toml:1:1: unknown key 'wrods'" "$CAP/build.log" || { echo "    the build log:"; show_log; exit 1; }
}

for generator in "Unix Makefiles" Ninja; do
  group_case cmake-tables "each table converted once ($generator)" case_many_tables_once "$generator"
done
group_case cmake-tables "check tests" case_check_tests
group_case cmake-tables "IGNORE" case_ignore
for generator in "Unix Makefiles" Ninja; do
  group_case cmake-tables "a size for each table ($generator)" case_sizes "$generator"
done
for generator in "Unix Makefiles" Ninja; do
  group_case cmake-tables "the tables take hextab.toml ($generator)" case_configured_tables "$generator"
done
group_case cmake-tables "CONFIG and a bad hextab.toml" case_configuration_refused

# -------------------------------------------------------------------- make --

# The README's pattern rule, taken from the README itself, with the built
# hextab-check first in PATH: a clean table gives hextab's bytes and only
# make's own line, a dirty one stops make with the finding and no output.
case_make_pattern_rule() {
  command -v make >/dev/null || skip "make is not installed"
  python3 - "$REPO_ROOT/README.md" >Makefile <<'EOF' || fail "no Makefile from the README"
import re, sys
blocks = re.findall(r"```make\n(.*?)```", open(sys.argv[1], encoding="utf-8").read(), re.S)
if len(blocks) != 1:
    sys.exit(f"{len(blocks)} make blocks in the README, expected 1")
print(blocks[0], end="")
EOF
  PATH=$(dirname "${HEXTAB[0]}"):$PATH
  # A make above this one (`make test`) would have this one name its folder.
  unset MAKEFLAGS MFLAGS MAKELEVEL
  printf '23 11 0C 03\n86 64 83 D4' >clean.hex
  printf '23 11 0c 03\n' >dirty.hex
  make clean.bin >"$CAP/make.log" 2>&1 || fail "make clean.bin failed: $(cat "$CAP/make.log")"
  "${CONVERTER[@]}" clean.hex "$CAP/expected.bin" </dev/null || fail "hextab clean.hex failed"
  same_bytes clean.bin "$CAP/expected.bin" clean.bin
  [ "$(cat "$CAP/make.log")" = "hextab-check -q -o clean.bin clean.hex" ] ||
    fail "make printed more than its command: $(cat "$CAP/make.log")"
  if make dirty.bin >"$CAP/make.log" 2>&1; then fail "make dirty.bin succeeded"; fi
  grep -qF "dirty.hex:1:7: warning: '0c' gives no byte" "$CAP/make.log" ||
    fail "make does not show the finding: $(cat "$CAP/make.log")"
  expect_listing Makefile clean.hex clean.bin dirty.hex
}

group_case make "README pattern rule" case_make_pattern_rule

# -------------------------------------------------------------- pre-commit --

# pre_commit_repos : ./hooks, a repository holding this repository's
# .pre-commit-hooks.yaml, and ./user, one holding tables, with the built
# hextab-check first in PATH as an installed one would be. Skips the case
# without pre-commit.
pre_commit_repos() {
  command -v pre-commit >/dev/null || skip "pre-commit is not installed (package pre-commit)"
  export PRE_COMMIT_HOME=$PWD/home GIT_CONFIG_NOSYSTEM=1 HOME=$PWD
  git config --global user.name hextab
  git config --global user.email hextab@example.org
  git config --global init.defaultBranch main
  local check_folder
  check_folder=$(dirname "${HEXTAB[0]}")
  [ "$(basename "${HEXTAB[0]}")" = hextab-check ] || fail "CHECK_COMMAND is not a hextab-check: ${HEXTAB[*]}"
  export PATH=$check_folder:$PATH
  mkdir hooks user
  cp "$REPO_ROOT/.pre-commit-hooks.yaml" hooks/
  git -C hooks init -q && git -C hooks add . && git -C hooks commit -qm hooks || fail "no hook repository"
  printf '23 11 0C 03\n' >user/clean.hex
  printf '23 11 0c 03\n' >user/dirty.hex
  printf 'Tables, in upper case: ab cd is not one.\n' >user/README.md
  git -C user init -q && git -C user add . || fail "no user repository"
}

# pre_commit ARG... : pre-commit run in ./user; STATUS, and its output in
# $CAP/pre-commit.log.
pre_commit() {
  (cd user && pre-commit "$@") >"$CAP/pre-commit.log" 2>&1 </dev/null
  STATUS=$?
}

show_pre_commit() { sed 's/^/      /' "$CAP/pre-commit.log" | tail -n 30; }

# try-repo, as a user tries a hook before adding it: a clean table passes
# and hextab-check says nothing (--verbose shows what a hook printed even
# when it passed); a dirty one fails with the finding.
case_try_repo() {
  pre_commit_repos
  pre_commit try-repo ../hooks hextab-check --verbose --files clean.hex
  [ "$STATUS" -eq 0 ] || { echo "    the clean table failed:"; show_pre_commit; exit 1; }
  grep -q '^hextab-check\.*Passed$' "$CAP/pre-commit.log" || { echo "    no 'Passed':"; show_pre_commit; exit 1; }
  ! grep -q 'clean\.hex' "$CAP/pre-commit.log" || { echo "    the clean table is named:"; show_pre_commit; exit 1; }
  pre_commit try-repo ../hooks hextab-check --files clean.hex dirty.hex
  [ "$STATUS" -eq 1 ] || { echo "    status $STATUS for the dirty table:"; show_pre_commit; exit 1; }
  grep -q '^hextab-check\.*Failed$' "$CAP/pre-commit.log" || { echo "    no 'Failed':"; show_pre_commit; exit 1; }
  grep -qF "dirty.hex:1:7: warning: '0c' gives no byte" "$CAP/pre-commit.log" ||
    { echo "    the finding is not shown:"; show_pre_commit; exit 1; }
}

# The hook in a project's .pre-commit-config.yaml, with `files:` saying which
# files are tables: the README, whose text hextab-check would refuse, is
# left alone; a commit of a dirty table is stopped, one of a clean one is not.
case_config_with_files() {
  pre_commit_repos
  local rev
  rev=$(git -C hooks rev-parse HEAD)
  cat >user/.pre-commit-config.yaml <<EOF
repos:
  - repo: $PWD/hooks
    rev: $rev
    hooks:
      - id: hextab-check
        files: \\.hex\$
EOF
  git -C user add .pre-commit-config.yaml
  pre_commit run --all-files
  [ "$STATUS" -eq 1 ] || { echo "    status $STATUS with a dirty table:"; show_pre_commit; exit 1; }
  grep -qF "dirty.hex:1:7: warning:" "$CAP/pre-commit.log" || { echo "    no finding:"; show_pre_commit; exit 1; }
  ! grep -q 'README' "$CAP/pre-commit.log" || { echo "    the README was checked:"; show_pre_commit; exit 1; }
  git -C user rm -q --cached dirty.hex && rm user/dirty.hex
  (cd user && pre-commit install) >"$CAP/pre-commit.log" 2>&1 || { show_pre_commit; fail "pre-commit install failed"; }
  git -C user commit -qm tables >"$CAP/pre-commit.log" 2>&1 ||
    { echo "    the commit of clean tables was stopped:"; show_pre_commit; exit 1; }
  printf '23 11 0c 03\n' >user/late.hex
  git -C user add late.hex
  if git -C user commit -qm late >"$CAP/pre-commit.log" 2>&1; then
    fail "the commit of a dirty table went through"
  fi
  grep -qF "late.hex:1:7: warning:" "$CAP/pre-commit.log" || { echo "    no finding:"; show_pre_commit; exit 1; }
}

# try-repo with hextab-fix on a real table in lower case: the hook fixes it
# in place and fails the run, as pre-commit does when a hook changes a file;
# the table then gives its 256 bytes, those of the same table in upper
# case; a second run has nothing to fix and passes.
case_try_repo_fix() {
  corpus_table coreboot-link-lowercase.spd.hex
  pre_commit_repos
  cp "$CORPUS_TABLE" user/spd.hex
  git -C user add spd.hex
  pre_commit try-repo ../hooks hextab-fix --files spd.hex
  [ "$STATUS" -eq 1 ] || { echo "    status $STATUS for the table to fix:"; show_pre_commit; exit 1; }
  grep -q '^hextab-fix\.*Failed$' "$CAP/pre-commit.log" || { echo "    no 'Failed':"; show_pre_commit; exit 1; }
  grep -q 'files were modified by this hook' "$CAP/pre-commit.log" ||
    { echo "    pre-commit does not say that the hook changed the table:"; show_pre_commit; exit 1; }
  "${CONVERTER[@]}" user/spd.hex "$CAP/fixed.bin" </dev/null || fail "hextab of the fixed table failed"
  [ "$(wc -c <"$CAP/fixed.bin")" -eq 256 ] || fail "the fixed table gives $(wc -c <"$CAP/fixed.bin") bytes, not 256"
  tr a-f A-F <"$CORPUS_TABLE" >"$CAP/upper.hex"
  "${CONVERTER[@]}" "$CAP/upper.hex" "$CAP/upper.bin" </dev/null || fail "hextab of the table in upper case failed"
  same_bytes "$CAP/fixed.bin" "$CAP/upper.bin" "the fixed table's bytes"
  pre_commit try-repo ../hooks hextab-fix --files spd.hex
  [ "$STATUS" -eq 0 ] || { echo "    the second run, with nothing to fix, failed:"; show_pre_commit; exit 1; }
  pre_commit try-repo ../hooks hextab-check --files spd.hex
  [ "$STATUS" -eq 0 ] || { echo "    hextab-check refuses the fixed table:"; show_pre_commit; exit 1; }
}

# The hooks with a hextab.toml and no `files:`: pre-commit names every
# staged file, and the file's include and exclude say which are tables (the
# README and a vendor's table with findings are left alone), its per-file
# expect-bytes holds each SPD to its size, and hextab-fix takes its words;
# a hextab.toml in a folder below holds for that folder's tables. A commit
# that breaks one of them is stopped.
case_hooks_take_the_configuration() {
  pre_commit_repos
  local rev
  rev=$(git -C hooks rev-parse HEAD)
  mkdir -p user/tables/spd user/tables/vendor user/tables/mem
  cat >user/hextab.toml <<'EOF'
include = ["tables/**/*.hex"]
exclude = ["vendor"]
[[per-file]]
files = ["tables/spd/*.hex"]
expect-bytes = 4
[[per-file]]
files = ["tables/mem/*.hex"]
words = "little"
EOF
  printf '23 11 0C 03\n' >user/tables/spd/a.hex
  printf '23 11 0c 03 05\n' >user/tables/vendor/v.hex
  printf '12345678\n' >user/tables/mem/image.hex
  cat >user/.pre-commit-config.yaml <<EOF
repos:
  - repo: $PWD/hooks
    rev: $rev
    hooks:
      - id: hextab-fix
      - id: hextab-check
EOF
  git -C user add . || fail "git add failed"
  pre_commit run --all-files
  [ "$STATUS" -eq 1 ] || { echo "    status $STATUS, with a table to fix:"; show_pre_commit; exit 1; }
  grep -q '^hextab-fix\.*Failed$' "$CAP/pre-commit.log" || { echo "    hextab-fix did not fail:"; show_pre_commit; exit 1; }
  [ "$(cat user/tables/mem/image.hex)" = "78 56 34 12" ] || fail "image.hex, fixed little-endian: $(cat user/tables/mem/image.hex)"
  [ "$(cat user/tables/vendor/v.hex)" = "23 11 0c 03 05" ] || fail "the vendor's table was fixed"
  ! grep -q 'README\|vendor' "$CAP/pre-commit.log" || { echo "    a file left out was checked:"; show_pre_commit; exit 1; }
  git -C user add . || fail "git add failed"
  pre_commit run --all-files
  [ "$STATUS" -eq 0 ] || { echo "    status $STATUS, all clean:"; show_pre_commit; exit 1; }
  grep -q '^hextab-check\.*Passed$' "$CAP/pre-commit.log" || { echo "    hextab-check did not pass:"; show_pre_commit; exit 1; }
  (cd user && pre-commit install) >"$CAP/pre-commit.log" 2>&1 || { show_pre_commit; fail "pre-commit install failed"; }
  git -C user commit -qm tables >"$CAP/pre-commit.log" 2>&1 ||
    { echo "    the commit of clean tables was stopped:"; show_pre_commit; exit 1; }
  printf '23 11 0C 03 05\n' >user/tables/spd/b.hex
  git -C user add tables/spd/b.hex
  if git -C user commit -qm b >"$CAP/pre-commit.log" 2>&1; then
    fail "the commit of an SPD of 5 bytes went through"
  fi
  grep -qF "tables/spd/b.hex:1:1: warning: the table gives 5 bytes, not the 4 expected" "$CAP/pre-commit.log" ||
    { echo "    no finding:"; show_pre_commit; exit 1; }
  # A nearer file, for its folder's tables.
  printf 'expect-bytes = 5\n' >user/tables/spd/hextab.toml
  printf '23 11 0C 03 05\n' >user/tables/spd/a.hex
  git -C user add tables/spd
  git -C user commit -qm b >"$CAP/pre-commit.log" 2>&1 ||
    { echo "    the nearer hextab.toml did not hold:"; show_pre_commit; exit 1; }
}

group_case pre-commit "try-repo" case_try_repo
group_case pre-commit "try-repo, the fixing hook" case_try_repo_fix
group_case pre-commit "config with files" case_config_with_files
group_case pre-commit "the hooks take hextab.toml" case_hooks_take_the_configuration

# --------------------------------------------------------- problem-matcher --

# The README's problem matcher, taken from the README itself, on the lines
# that the real hextab-check prints: each warning is read with its file,
# line, column, text and code; no other line (a note, a summary, an error)
# is taken.
case_problem_matcher() {
  printf '23 11 0c 03\n' >'a:b c.hex'
  printf '42 4F\n86 64 83 D4' >last.hex
  run_tool --expect-bytes=5 'a:b c.hex' last.hex missing.hex
  [ "$STATUS" -eq 2 ] || fail "hextab-check exited with $STATUS, expected 2"
  cat "$CAP/stdout" "$CAP/stderr" >"$CAP/lines"
  python3 - "$REPO_ROOT/README.md" "$CAP/lines" <<'EOF' || exit 1
import json, re, sys

readme = open(sys.argv[1], encoding="utf-8").read()
blocks = [b for b in re.findall(r"```json\n(.*?)```", readme, re.S) if "problemMatcher" in b]
if len(blocks) != 1:
    sys.exit(f"    {len(blocks)} problem matchers in the README, expected 1")
matchers = json.loads(blocks[0])["problemMatcher"]

def read(line):
    """What GitHub makes of LINE: the first matcher's problem, or None."""
    for matcher in matchers:
        pattern, = matcher["pattern"]
        # GitHub's are JavaScript expressions; these use nothing that Python
        # reads otherwise.
        found = re.search(pattern["regexp"], line)
        if found:
            problem = {field: found.group(pattern[field])
                       for field in ("file", "line", "column", "severity", "message", "code")
                       if field in pattern}
            problem.setdefault("severity", matcher.get("severity", "error"))
            return problem
    return None

# Each line hextab-check printed, by its start: the problem expected, or
# None for a line that is no problem to annotate.
expected = {
    "a:b c.hex:1:7: warning: ": {"file": "a:b c.hex", "line": "1", "column": "7",
                                 "severity": "warning",
                                 "message": "'0c' gives no byte: lower case is not a digit",
                                 "code": "lower-case"},
    "a:b c.hex:1:1: warning: ": {"file": "a:b c.hex", "line": "1", "column": "1",
                                 "severity": "warning",
                                 "message": "the table gives 3 bytes, not the 5 expected",
                                 "code": "expect-bytes"},
    "a:b c.hex: 3 bytes": None,
    "last.hex:2:12: note: ": None,
    "last.hex:1:1: warning: ": {"file": "last.hex", "line": "1", "column": "1",
                                "severity": "warning",
                                "message": "the table gives 6 bytes, not the 5 expected",
                                "code": "expect-bytes"},
    "last.hex: 6 bytes": None,
    "hextab-check: missing.hex: ": None,
    "3 tables, 2 with findings, 1 not read: ": None,
}
failed = False
seen = set()
for line in open(sys.argv[2], encoding="utf-8").read().splitlines():
    start = next((s for s in expected if line.startswith(s)), None)
    if start is None:
        print(f"    an unexpected line: {line!r}")
        failed = True
        continue
    seen.add(start)
    want = expected[start]
    if want is not None and not re.search(r" \[[a-z0-9-]+\]$", line):
        # A hextab-check that prints no codes yet: no code to read.
        want = dict(want, code=None)
    got = read(line)
    if got != want:
        print(f"    {line!r}\n      read as  {got}\n      expected {want}")
        failed = True
for start in expected:
    if start not in seen:
        print(f"    hextab-check printed no line beginning {start!r}")
        failed = True
sys.exit(1 if failed else 0)
EOF
}

group_case problem-matcher "README matcher on real output" case_problem_matcher

groups_end
